// Tree deletes with some of their removals on a few threads of their own,
// which only look at entries and unlink them.
#include "platform/dos_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "dos_internal.h"
#include "platform/dos.h"

namespace dos {
namespace {

// Enough at once that removals overlap their discards; more only contend
// for the directories.
constexpr int WORKERS = 4;

class Workers {
 public:
  struct Job {
    void (*run)(void* owner, size_t arg);
    void* owner;
    size_t arg;
    int* pending;  // the owner's count of jobs not done, under the lock
  };

  // The process's workers; a child forked from a process with workers
  // starts its own, as it has none of the parent's threads.
  static Workers& get() {
    // Never torn down: workers may still wait for work at the exit.
    static Workers* current = nullptr;
    [[maybe_unused]] static const bool forget_in_child =
        pthread_atfork(nullptr, nullptr, [] { current = nullptr; }) == 0;
    if (current == nullptr) current = new Workers;
    return *current;
  }

  std::mutex& mutex() { return mutex_; }

  // Under the lock: false when no worker can be had, and the caller is to
  // do the job itself.
  bool add(const Job& job) {
    if (started_ < WORKERS && !start_one()) return false;
    ++*job.pending;
    jobs_.push_back(job);
    work_.notify_one();
    return true;
  }

  // Under the lock, until the predicate holds; checked after every job,
  // and whenever a job tells of some of its work done.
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
      std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
      return started_ > 0;
    }
    ++started_;
    return true;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return !jobs_.empty(); });
      Job job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      job.run(job.owner, job.arg);
      lock.lock();
      --*job.pending;
      tell_done();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Job> jobs_;
  int started_ = 0;
  int waiters_ = 0;
};

// The directory of a DOS path, opened, with its names as a search of it
// gives them.
bool open_listed(const char* dir, int* fd, std::shared_ptr<const detail::Listing>* listing) {
  detail::DosPath p;
  detail::Resolved r;
  if (detail::parse_path(dir, &p) != OK || detail::resolve(p, &r) != OK) return false;
  if (!p.parts.empty() && !r.exists) return false;
  *fd = ::open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (*fd < 0) return false;
  struct stat st {};
  if (fstat(*fd, &st) == 0) *listing = detail::listing_of(r.host == "/" ? "" : r.host, *fd, st);
  if (*listing) return true;
  ::close(*fd);
  return false;
}

// The index of a found entry in the listing its search went through.
bool index_of(const detail::Listing& l, const FindRecord& found, size_t* index) {
  auto it = l.by_fold.find(detail::fold_name(found.name));
  if (it == l.by_fold.end()) return false;
  *index = it->second;
  return true;
}

}  // namespace

// --- Removals ----------------------------------------------------------------

struct RemovalBatch::State {
  int dir_fd = -1;
  dev_t device = 0;
  std::shared_ptr<const detail::Listing> listing;
  bool handing_on = false;       // else each removal is made here
  std::vector<size_t> gathered;  // entries not handed on yet
  int pending = 0;
};

namespace {

// Removals handed on together: fewer hand-overs, and still several
// workers on a directory's files.
constexpr size_t REMOVALS_AT_ONCE = 2;

// Where removals come back at once (memory, a disk that does not discard),
// several at a time only contend for the directory: the first few removals
// on each file system are timed, and only a slow one hands them on.
constexpr int TIMED_REMOVALS = 8;
constexpr int64_t SLOW_REMOVAL_NS = 50'000;

struct RemovalTiming {
  int timed = 0;
  int64_t spent_ns = 0;
  bool slow = false;
};

// By file system; of the thread that walks.
std::unordered_map<dev_t, RemovalTiming>& removal_timings() {
  static auto& timings = *new std::unordered_map<dev_t, RemovalTiming>;
  return timings;
}

bool g_hand_on_every = false;

int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// As remove_found, telling nothing.
void remove_entry(int dir_fd, const std::string& host) {
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    detail::delete_entry(dir_fd, host, st);
}

struct Removals {
  const RemovalBatch::State* batch;
  std::vector<size_t> entries;
};

void remove_job(void* owner, size_t) {
  auto* r = static_cast<Removals*>(owner);
  for (size_t index : r->entries)
    remove_entry(r->batch->dir_fd, r->batch->listing->entries[index].host);
  delete r;
}

void hand_on(RemovalBatch::State* s) {
  if (s->gathered.empty()) return;
  auto* r = new Removals{s, std::move(s->gathered)};
  s->gathered.clear();
  Workers& w = Workers::get();
  std::unique_lock<std::mutex> lock(w.mutex());
  if (!w.add({remove_job, r, 0, &s->pending})) {
    lock.unlock();
    remove_job(r, 0);
  }
}

}  // namespace

RemovalBatch::RemovalBatch(const char* dir) {
  int fd = -1;
  std::shared_ptr<const detail::Listing> listing;
  if (!open_listed(dir, &fd, &listing)) return;
  struct stat st {};
  fstat(fd, &st);
  state_ = std::make_unique<State>();
  state_->dir_fd = fd;
  state_->device = st.st_dev;
  state_->listing = std::move(listing);
  const RemovalTiming& timing = removal_timings()[st.st_dev];
  state_->handing_on = g_hand_on_every || (timing.timed >= TIMED_REMOVALS && timing.slow);
}

void hand_on_every_removal(bool every) { g_hand_on_every = every; }

RemovalBatch::~RemovalBatch() {
  if (!state_) return;
  wait();
  ::close(state_->dir_fd);
}

bool RemovalBatch::usable() const { return state_ != nullptr; }

bool RemovalBatch::remove(const FindRecord& found) {
  size_t index = 0;
  if (!state_ || !index_of(*state_->listing, found, &index)) return false;
  if (!state_->handing_on) {
    RemovalTiming& timing = removal_timings()[state_->device];
    int64_t start = timing.timed < TIMED_REMOVALS ? now_ns() : 0;
    remove_entry(state_->dir_fd, state_->listing->entries[index].host);
    if (timing.timed < TIMED_REMOVALS) {
      timing.spent_ns += now_ns() - start;
      if (++timing.timed == TIMED_REMOVALS) {
        timing.slow = timing.spent_ns > SLOW_REMOVAL_NS * TIMED_REMOVALS;
        state_->handing_on = timing.slow;
      }
    }
    return true;
  }
  state_->gathered.push_back(index);
  if (state_->gathered.size() >= REMOVALS_AT_ONCE) hand_on(state_.get());
  return true;
}

void RemovalBatch::wait() {
  if (!state_) return;
  hand_on(state_.get());
  Workers& w = Workers::get();
  std::unique_lock<std::mutex> lock(w.mutex());
  w.wait(lock, [&] { return state_->pending == 0; });
}

}  // namespace dos
