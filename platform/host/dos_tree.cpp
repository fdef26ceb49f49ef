// Tree deletes with their removals on a few threads of their own, which only
// look at entries, unlink them and remove the directories they emptied.
#include "platform/dos_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dos_internal.h"
#include "platform/dos.h"
#include "platform/run_state.h"

namespace dos {

namespace {
class Workers;
}

struct RemovalBatch::State {
  Workers* workers = nullptr;  // the run's, which do its removals
  uint32_t search_id = 0;
  int dir_fd = -1;  // of its own, for the workers
  std::string host_dir;
  std::shared_ptr<const detail::Listing> listing;
  // The directory holding this one in the same delete (nullptr at the top),
  // and the top.
  State* above = nullptr;
  State* top = nullptr;
  // Of the walk's thread: entries not handed on yet; at the top, how many
  // removals the delete asked for, and whether any went to the workers.
  std::vector<size_t> gathered;
  size_t asked = 0;
  bool handing_on = false;
  bool hand_on_every = false;  // hand_on_every_removal as the delete began
  // Under the workers' lock: jobs and directories below not done yet, and
  // whether the walk has asked for everything.
  int pending = 0;
  bool closed = false;
};

namespace {

using State = RemovalBatch::State;

// Enough at once that removals in several directories overlap; more only
// contend for the memory and the disk.
constexpr size_t WORKERS = 4;

// Removals handed on together: few hand-overs, each worth a waking.
constexpr size_t REMOVALS_AT_ONCE = 32;
// In tests that hand on every removal: several workers in one directory.
constexpr size_t REMOVALS_AT_ONCE_EVERY = 2;

struct Job {
  State* state;
  std::vector<size_t> entries;
};

void run_job(Job& job);

class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  // The jobs handed on are done first.
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      work_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
  }

  std::mutex& mutex() { return mutex_; }

  // Under the lock: false when no worker can be had, and the caller is to
  // do the job itself.
  bool add(Job&& job) {
    if (threads_.size() < WORKERS && !start_one()) return false;
    ++job.state->pending;
    jobs_.push_back(std::move(job));
    work_.notify_one();
    return true;
  }

  // Under the lock, until the predicate holds; checked whenever a job or a
  // directory is done.
  template <class Done>
  void wait(std::unique_lock<std::mutex>& lock, Done done) {
    ++waiters_;
    done_.wait(lock, done);
    --waiters_;
  }

  // Under the lock. A waking costs much on a virtual machine: only a
  // thread that waits hears of it.
  void tell_done() {
    if (waiters_ > 0) done_.notify_all();
  }

 private:
  bool start_one() {
    try {
      threads_.push_back(detail::thread_without_signals([this] { run(); }));
    } catch (const std::system_error&) {
      return !threads_.empty();
    }
    return true;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      run_job(job);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Job> jobs_;
  std::vector<std::thread> threads_;
  int waiters_ = 0;
  bool stopping_ = false;
};

// The run's workers, started when a delete first hands removals on.
struct TreeDeletes {
  detail::ProcessThreads<Workers> workers;
  bool hand_on_every = false;
};

TreeDeletes& tree_deletes() { return run::state<TreeDeletes>(); }

// As remove_found, telling nothing: a link the directory lists as one goes
// without a look at it.
void remove_entry(int dir_fd, const detail::NamedEntry& e) {
  if (e.type == DT_LNK) {
    unlinkat(dir_fd, e.host.c_str(), 0);
    return;
  }
  struct stat st {};
  if (fstatat(dir_fd, e.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    detail::delete_entry(dir_fd, e.host, st);
}

// Removes the directory of a state whose removals are all done (the top
// stays), and goes on up while that leaves the one above done too. Under
// the lock, which it lets go of while it removes.
void finish(std::unique_lock<std::mutex>& lock, State* s) {
  while (s->above != nullptr && s->closed && s->pending == 0) {
    State* above = s->above;
    lock.unlock();
    // Named in the directory above, whose descriptor holds it: never a
    // link put there since, which the removal refuses.
    const std::string& dir = s->host_dir;
    const std::string& outer = above->host_dir;
    if (dir.size() > outer.size() + 1 && dir.compare(0, outer.size(), outer) == 0 &&
        dir[outer.size()] == '/')
      unlinkat(above->dir_fd, dir.c_str() + outer.size() + 1, AT_REMOVEDIR);
    ::close(s->dir_fd);
    delete s;
    lock.lock();
    --above->pending;
    s = above;
  }
  s->workers->tell_done();
}

void run_job(Job& job) {
  State* s = job.state;
  for (size_t index : job.entries) remove_entry(s->dir_fd, s->listing->entries[index]);
  std::unique_lock<std::mutex> lock(s->workers->mutex());
  --s->pending;
  finish(lock, s);
}

void hand_on(State* s) {
  if (s->gathered.empty()) return;
  Job job{s, std::move(s->gathered)};
  s->gathered.clear();
  s->top->handing_on = true;
  Workers& w = *s->workers;
  std::unique_lock<std::mutex> lock(w.mutex());
  if (w.add(std::move(job))) return;
  lock.unlock();
  for (size_t index : job.entries) remove_entry(s->dir_fd, s->listing->entries[index]);
}

}  // namespace

RemovalBatch::RemovalBatch(const FindRecord& search, RemovalBatch* above) {
  int fd = -1;
  std::string host_dir;
  std::shared_ptr<const detail::Listing> listing;
  size_t found = 0;
  if (!detail::search_directory(search, &fd, &host_dir, &listing, &found)) return;
  int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  state_ = new State;
  state_->search_id = le::load32(search.reserved + 1);
  state_->dir_fd = own;
  state_->host_dir = std::move(host_dir);
  state_->listing = std::move(listing);
  if (above != nullptr && above->state_ != nullptr) {
    top_ = false;
    state_->above = above->state_;
    state_->top = above->state_->top;
    state_->workers = state_->top->workers;
    std::unique_lock<std::mutex> lock(state_->workers->mutex());
    ++state_->above->pending;
  } else {
    state_->top = state_;
    TreeDeletes& deletes = tree_deletes();
    state_->workers = &deletes.workers.get();
    state_->hand_on_every = deletes.hand_on_every;
  }
}

void hand_on_every_removal(bool every) { tree_deletes().hand_on_every = every; }

RemovalBatch::~RemovalBatch() { close(); }

bool RemovalBatch::usable() const { return state_ != nullptr; }

bool RemovalBatch::remove(const FindRecord& found) {
  if (!state_ || le::load32(found.reserved + 1) != state_->search_id) return false;
  uint32_t at = le::load32(found.reserved + 5);
  if (at < 3 || at - 3 >= state_->listing->entries.size()) return false;
  state_->gathered.push_back(at - 3);
  ++state_->top->asked;
  const bool every = state_->top->hand_on_every;
  if (state_->gathered.size() >= (every ? REMOVALS_AT_ONCE_EVERY : REMOVALS_AT_ONCE))
    hand_on(state_);
  return true;
}

bool RemovalBatch::close() {
  State* s = state_;
  if (s == nullptr) return false;
  state_ = nullptr;
  // What is left goes to the workers once the delete is large enough for
  // them; a small one is done here, with no thread started for it.
  if (s->top->hand_on_every || s->top->handing_on || s->top->asked >= REMOVALS_AT_ONCE) {
    hand_on(s);
  } else {
    for (size_t index : s->gathered) remove_entry(s->dir_fd, s->listing->entries[index]);
    s->gathered.clear();
  }
  Workers& w = *s->workers;
  std::unique_lock<std::mutex> lock(w.mutex());
  s->closed = true;
  if (!top_) {
    finish(lock, s);
    return true;
  }
  w.wait(lock, [&] { return s->pending == 0; });
  lock.unlock();
  ::close(s->dir_fd);
  delete s;
  return false;
}

}  // namespace dos
