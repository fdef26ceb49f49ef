// Tree walks with some of their work on a few threads of their own, which
// only look at entries, unlink them and make unnamed copies of small files.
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
#include "dos_unnamed.h"

namespace dos {
namespace {

// Enough at once that removals overlap their discards and copies their
// kernel work; more only contend for the directories.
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

  // Under the lock, until the predicate holds; checked after every job.
  template <class Done>
  void wait(std::unique_lock<std::mutex>& lock, Done done) {
    done_.wait(lock, done);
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
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Job> jobs_;
  int started_ = 0;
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

// As remove_found: a directory or a read-only file stays.
void remove_entry(int dir_fd, const std::string& host) {
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) return;
  if (S_ISREG(st.st_mode) && (detail::attributes_of(host, st) & ATTR_READONLY)) return;
  unlinkat(dir_fd, host.c_str(), 0);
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

// --- Copies ahead --------------------------------------------------------------

namespace {

// Files copied ahead of the one whose turn it is.
constexpr size_t AHEAD = 16;
constexpr int DECLINED_MAX = 4;

struct Slot {
  enum { Queued, Running, Done, Taken } state = Queued;
  int fd = -1;  // the unnamed copy, when Done with one
  uint16_t result = OK;
  uint64_t size = 0;
};

}  // namespace

struct CopyAhead::State {
  int from_fd = -1;
  int to_fd = -1;
  int to_umask = -1;
  std::string to_text;
  std::shared_ptr<const detail::Listing> listing;
  // Under the workers' lock.
  std::unordered_map<size_t, Slot> slots;
  size_t next_ahead = 0;  // the first entry not looked at for copying ahead
  // Files in a row that were too large to copy ahead: a directory of large
  // files is copied file by file.
  int declined = 0;
  bool closing = false;
  int pending = 0;
};

namespace {

void prepare_job(void* owner, size_t index) {
  auto* s = static_cast<CopyAhead::State*>(owner);
  Workers& w = Workers::get();
  {
    std::lock_guard<std::mutex> lock(w.mutex());
    auto it = s->slots.find(index);
    if (s->closing || it == s->slots.end() || it->second.state != Slot::Queued) return;
    it->second.state = Slot::Running;
  }
  uint16_t result = OK;
  uint64_t size = 0;
  int fd = detail::prepare_unnamed(s->from_fd, s->listing->entries[index].host, s->to_fd,
                                   s->to_umask, &result, &size);
  std::lock_guard<std::mutex> lock(w.mutex());
  Slot& slot = s->slots[index];
  slot.state = Slot::Done;
  slot.fd = fd;
  slot.result = result;
  slot.size = size;
}

}  // namespace

CopyAhead::CopyAhead(const char* from_dir, const char* to_dir) {
  int from = -1;
  std::shared_ptr<const detail::Listing> listing;
  if (!open_listed(from_dir, &from, &listing)) return;
  // The directory the walk just made, held open since; the search's own
  // copies and directories made there take it too.
  int to = detail::g_made.take(to_dir);
  if (to >= 0) {
    int again = fcntl(to, F_DUPFD_CLOEXEC, 0);
    if (again >= 0) detail::g_made.keep(to_dir, again);
  } else {
    std::shared_ptr<const detail::Listing> unused;
    if (!open_listed(to_dir, &to, &unused)) {
      ::close(from);
      return;
    }
  }
  state_ = std::make_unique<State>();
  state_->from_fd = from;
  state_->to_fd = to;
  state_->to_umask = detail::creation_umask(to);
  state_->to_text = to_dir;
  state_->listing = std::move(listing);
}

CopyAhead::~CopyAhead() {
  if (!state_) return;
  Workers& w = Workers::get();
  {
    std::unique_lock<std::mutex> lock(w.mutex());
    state_->closing = true;
    w.wait(lock, [&] { return state_->pending == 0; });
  }
  for (auto& [index, slot] : state_->slots)
    if (slot.fd >= 0) ::close(slot.fd);
  ::close(state_->from_fd);
  ::close(state_->to_fd);
}

bool CopyAhead::usable() const { return state_ != nullptr; }

void CopyAhead::settle() {
  if (!state_) return;
  Workers& w = Workers::get();
  std::unique_lock<std::mutex> lock(w.mutex());
  w.wait(lock, [&] { return state_->pending == 0; });
}

uint16_t CopyAhead::copy(const FindRecord& found) {
  State& s = *state_;
  size_t index = 0;
  if (!index_of(*s.listing, found, &index)) {
    settle();
    return copy_found(&found, s.to_text.c_str());
  }
  const std::string& host = s.listing->entries[index].host;
  Slot mine;
  Workers& w = Workers::get();
  {
    std::unique_lock<std::mutex> lock(w.mutex());
    // The small regular files after this one, for the workers to copy.
    const auto& entries = s.listing->entries;
    if (s.next_ahead <= index) s.next_ahead = index + 1;
    for (; s.declined < DECLINED_MAX && s.next_ahead < entries.size() &&
           s.next_ahead <= index + AHEAD;
         ++s.next_ahead) {
      if (entries[s.next_ahead].type != DT_REG) continue;
      s.slots[s.next_ahead] = Slot{};
      if (!w.add({prepare_job, &s, s.next_ahead, &s.pending})) {
        s.slots.erase(s.next_ahead);
        break;
      }
    }
    auto it = s.slots.find(index);
    if (it != s.slots.end()) {
      if (it->second.state == Slot::Queued) it->second.state = Slot::Taken;
      w.wait(lock, [&] { return s.slots.at(index).state != Slot::Running; });
      mine = s.slots.at(index);
      s.slots.erase(index);
      bool declined = mine.state == Slot::Done && mine.fd < 0 && mine.result == OK;
      s.declined = declined ? s.declined + 1 : 0;
    }
  }
  if (mine.state == Slot::Done && mine.fd >= 0) {
    // As a copy made now tells its bytes before its name.
    detail::tell_copy_progress(mine.size, mine.size);
    bool redo = false;
    uint16_t result = detail::link_prepared(mine.fd, s.to_fd, host, &redo);
    if (!redo) return result;
  } else if (mine.state == Slot::Done && mine.result != OK) {
    return mine.result;
  }
  return detail::copy_new_at(s.from_fd, host, s.to_fd, host, s.to_umask);
}

}  // namespace dos
