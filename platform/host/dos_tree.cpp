// Tree deletes with several removals under way at once, on a few threads of
// their own that do nothing but look at an entry and unlink it.
#include "platform/dos_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "dos_internal.h"

namespace dos {

struct RemovalBatch::State {
  int dir_fd = -1;
  // The names as the search that found the entries gave them.
  std::shared_ptr<const detail::Listing> listing;
  int pending = 0;  // under the pool's lock
};

namespace {

// As remove_found: a directory or a read-only file stays.
void remove_entry(int dir_fd, const std::string& host) {
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) return;
  if (S_ISREG(st.st_mode) && (detail::attributes_of(host, st) & ATTR_READONLY)) return;
  unlinkat(dir_fd, host.c_str(), 0);
}

// Enough removals at once that the discards overlap; more only contend.
constexpr int REMOVERS = 4;

class Removers {
 public:
  // The process's removers; a child forked from a process with removers
  // starts its own, as it has none of the parent's threads.
  static Removers& get() {
    // Never torn down: removers may still wait for work at the exit.
    static Removers* current = nullptr;
    if (current == nullptr || current->owner_ != getpid()) current = new Removers;
    return *current;
  }

  void add(RemovalBatch::State* batch, const std::string* host) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (started_ < REMOVERS && !start_one()) {
      // A process that may start no thread removes the entry itself.
      lock.unlock();
      remove_entry(batch->dir_fd, *host);
      return;
    }
    ++batch->pending;
    jobs_.push_back(Job{batch, host});
    work_.notify_one();
  }

  void wait(RemovalBatch::State* batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return batch->pending == 0; });
  }

 private:
  struct Job {
    RemovalBatch::State* batch;
    const std::string* host;
  };

  // Under the lock.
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
      remove_entry(job.batch->dir_fd, *job.host);
      lock.lock();
      if (--job.batch->pending == 0) done_.notify_all();
    }
  }

  const pid_t owner_ = getpid();
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Job> jobs_;
  int started_ = 0;
};

}  // namespace

RemovalBatch::RemovalBatch(const char* dir) {
  detail::DosPath p;
  detail::Resolved r;
  if (detail::parse_path(dir, &p) != OK || detail::resolve(p, &r) != OK) return;
  if (!p.parts.empty() && !r.exists) return;
  int fd = ::open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  std::shared_ptr<const detail::Listing> listing;
  if (fstat(fd, &st) == 0) listing = detail::listing_of(r.host == "/" ? "" : r.host, fd, st);
  if (!listing) {
    ::close(fd);
    return;
  }
  state_ = std::make_unique<State>();
  state_->dir_fd = fd;
  state_->listing = std::move(listing);
}

RemovalBatch::~RemovalBatch() {
  if (!state_) return;
  wait();
  ::close(state_->dir_fd);
}

bool RemovalBatch::usable() const { return state_ != nullptr; }

bool RemovalBatch::remove(const FindRecord& found) {
  if (!state_) return false;
  const detail::Listing& l = *state_->listing;
  auto it = l.by_fold.find(detail::fold_name(found.name));
  if (it == l.by_fold.end()) return false;
  Removers::get().add(state_.get(), &l.entries[it->second].host);
  return true;
}

void RemovalBatch::wait() {
  if (state_) Removers::get().wait(state_.get());
}

}  // namespace dos
