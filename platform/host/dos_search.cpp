// Directory searches (find first / find next) over kept listings.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dos_internal.h"
#include "platform/dos.h"
#include "platform/dos_tree.h"
#include "platform/run_state.h"

namespace dos {
namespace detail {
namespace {

// The identity of the entry's host name (0 for "." and ".."), which copies
// of the record keep.
constexpr size_t IDENTITY_AT = FIND_IDENTITY_AT;
static_assert(FIND_IDENTITY_BYTES == sizeof(uint64_t));

void store_identity(FindRecord* rec, const NamedEntry* e) {
  uint64_t id = e != nullptr ? identity_of(*e) : 0;
  for (size_t i = 0; i < 8; ++i)
    rec->reserved[IDENTITY_AT + i] = static_cast<uint8_t>(id >> (8 * i));
}

uint64_t load_identity(const FindRecord* rec) {
  uint64_t id = 0;
  for (size_t i = 0; i < 8; ++i)
    id |= static_cast<uint64_t>(rec->reserved[IDENTITY_AT + i]) << (8 * i);
  return id;
}

// The packed DOS time of the host time packed last, kept: the entries of a
// directory mostly share their times, and each local time costs.
struct PackedTimes {
  bool known = false;
  time_t last = 0;
  uint16_t time = 0;
  uint16_t date = 0;

  void pack(time_t t, uint16_t* time_out, uint16_t* date_out) {
    if (!known || t != last) {
      pack_mtime(t, &time, &date);
      last = t;
      known = true;
    }
    *time_out = time;
    *date_out = date;
  }
};

void fill_record(FindRecord* rec, const std::string& dos_name, const NamedEntry* e, uint8_t attr,
                 const struct stat& st, int drive, PackedTimes& times) {
  rec->reserved[0] = static_cast<uint8_t>(drive + 1);
  store_identity(rec, e);
  rec->attribute = attr;
  uint16_t t = 0, d = 0;
  times.pack(st.st_mtim.tv_sec, &t, &d);
  rec->time = t;
  rec->date = d;
  uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  rec->size = static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu));
  std::memset(rec->name, 0, sizeof rec->name);
  std::memcpy(rec->name, dos_name.data(), std::min<size_t>(dos_name.size(), 12));
}

// A DOS name in capitals that can be no alias: a host entry of just that
// name is the entry it names.
bool plain_name(const std::string& dos_name) {
  return dos_name.find('~') == std::string::npos &&
         std::all_of(dos_name.begin(), dos_name.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z');
         });
}

// An entry as its directory lists it.
void fill_kind(FindRecord* rec, const std::string& dos_name, const NamedEntry* e, uint8_t attr,
               int drive) {
  rec->reserved[0] = static_cast<uint8_t>(drive + 1);
  store_identity(rec, e);
  rec->attribute = attr;
  rec->time = 0;
  rec->date = 0;
  rec->size = 0;
  std::memset(rec->name, 0, sizeof rec->name);
  std::memcpy(rec->name, dos_name.data(), std::min<size_t>(dos_name.size(), 12));
}

// The attributes of an entry from its kind in the listing alone, 0 when
// that does not tell them.
uint8_t kind_attributes(const NamedEntry& e, uint8_t mask) {
  uint8_t attr = 0;
  if (e.type == DT_REG) attr = ATTR_ARCHIVE;
  if (e.type == DT_DIR) attr = ATTR_DIRECTORY;
  if (e.type == DT_LNK && (mask & ATTR_LINK)) attr = ATTR_LINK;
  if (attr != 0 && e.host[0] == '.') attr |= ATTR_HIDDEN;
  return attr;
}

class StatHelpers;

// The stats of a large directory's entries taken ahead of its search's
// steps by a few threads of the run beside the one that steps, each entry
// once, in the order the steps want them: the kernel's look-ups of many
// names run side by side. The steps take each stat as it comes, and take
// one that is late themselves.
class StatAhead {
 public:
  // entries: the indexes in the listing of the entries to stat, in order.
  StatAhead(int dir_fd, const Listing& listing, std::vector<uint32_t> entries, int flags)
      : dir_fd_(dir_fd),
        listing_(listing),
        flags_(flags),
        entries_(std::move(entries)),
        slot_of_(listing.entries.size(), -1),
        stats_(entries_.size()),
        state_(new std::atomic<uint8_t>[entries_.size()]),
        owner_(getpid()) {
    for (size_t k = 0; k < entries_.size(); ++k) {
      slot_of_[entries_[k]] = static_cast<int32_t>(k);
      state_[k].store(WAITING, std::memory_order_relaxed);
    }
  }
  StatAhead(const StatAhead&) = delete;
  StatAhead& operator=(const StatAhead&) = delete;
  ~StatAhead() { finish(); }

  // The stat of entry `index` of the listing into st: 0, or -1 when it
  // failed; 1 when it is none of the entries taken ahead.
  int take(size_t index, struct stat* st) {
    int32_t k = index < slot_of_.size() ? slot_of_[index] : -1;
    if (k < 0) return 1;
    // A stat another thread is taking is waited for a while, then taken
    // here: a thread that lost its processor does not hold up the steps.
    for (int spins = 0; state_[k].load(std::memory_order_acquire) == WAITING; ++spins) {
      size_t next = claimed_.fetch_add(1, std::memory_order_relaxed);
      if (next < entries_.size()) {
        take_one(next);
      } else if (spins > 2000) {
        return fstatat(dir_fd_, listing_.entries[index].host.c_str(), st, flags_);
      } else {
        std::this_thread::yield();
      }
    }
    if (state_[k].load(std::memory_order_acquire) == FAILED) return -1;
    *st = stats_[k];
    return 0;
  }

  // A helper's part: stats until none is left to claim.
  void help() {
    for (size_t k; (k = claimed_.fetch_add(1, std::memory_order_relaxed)) < entries_.size();)
      take_one(k);
  }

  // No stat is claimed any more, and none is under way on a helper.
  void finish();

  std::atomic<int> helping{0};    // helpers at work on it
  StatHelpers* lender = nullptr;  // whose helpers work on it

 private:
  static constexpr uint8_t WAITING = 0, DONE = 1, FAILED = 2;

  void take_one(size_t k) {
    const std::string& name = listing_.entries[entries_[k]].host;
    bool ok = fstatat(dir_fd_, name.c_str(), &stats_[k], flags_) == 0;
    state_[k].store(ok ? DONE : FAILED, std::memory_order_release);
  }

  const int dir_fd_;
  const Listing& listing_;
  const int flags_;
  const std::vector<uint32_t> entries_;
  std::vector<int32_t> slot_of_;  // listing index -> k, -1: not taken ahead
  std::vector<struct stat> stats_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::atomic<size_t> claimed_{0};
  const pid_t owner_;
};

// The run's helpers for StatAhead, started with the first large search and
// waiting for the next one in between.
class StatHelpers {
 public:
  StatHelpers() = default;
  StatHelpers(const StatHelpers&) = delete;
  StatHelpers& operator=(const StatHelpers&) = delete;
  ~StatHelpers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      work_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
  }

  // The helpers work on `ahead` beside the caller; false when none can be
  // had (the caller takes every stat itself).
  bool lend(StatAhead* ahead) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (threads_.size() < helpers()) {
      try {
        threads_.push_back(thread_without_signals([this] { run(); }));
      } catch (const std::system_error&) {
        break;
      }
    }
    if (threads_.empty()) return false;
    ahead->lender = this;
    current_ = ahead;
    ++generation_;
    work_.notify_all();
    return true;
  }

  // The helpers take up `ahead` no more.
  void recall(StatAhead* ahead) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ == ahead) current_ = nullptr;
  }

 private:
  // A few: the look-ups contend for the directory beyond that.
  static size_t helpers() {
    unsigned cpus = std::thread::hardware_concurrency();
    return cpus <= 1 ? 0 : std::min<size_t>(cpus - 1, 3);
  }

  void run() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return stopping_ || (current_ != nullptr && generation_ != seen); });
      if (stopping_) return;
      seen = generation_;
      StatAhead* ahead = current_;
      ahead->helping.fetch_add(1, std::memory_order_relaxed);
      lock.unlock();
      ahead->help();
      // The last the helper has to do with it: it may end at once.
      ahead->helping.fetch_sub(1, std::memory_order_release);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  StatAhead* current_ = nullptr;
  uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

void StatAhead::finish() {
  claimed_.store(entries_.size(), std::memory_order_relaxed);
  // A child forked meanwhile has none of the helpers to wait for.
  if (lender == nullptr || owner_ != getpid()) return;
  lender->recall(this);
  lender = nullptr;
  while (helping.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

StatHelpers& stat_helpers();

// A search takes its stats ahead once it has stepped past this many, and
// when this many are left.
constexpr uint32_t STATS_BEFORE_AHEAD = 16;
constexpr size_t STATS_WORTH_AHEAD = 64;

struct Search {
  uint32_t id = 0;
  int drive = 0;
  int dir_fd = -1;
  std::shared_ptr<const Listing> listing;
  std::string host_dir;  // "" for "/"
  char pattern[11] = {};
  bool every_name = false;  // the pattern is all wildcards
  uint8_t mask = 0;
  bool root = false;
  uint32_t next = 0;           // 0 ".", 1 "..", then 2 + entry index
  uint32_t stop = UINT32_MAX;  // where the steps end
  // The entry itself as the step that ended at stat_at found it (0: none),
  // so that deleting it looks at it no more.
  uint32_t stat_at = 0;
  struct stat found {};
  // The stat of the one entry of an exact search, taken as it was found.
  bool prestat = false;
  struct stat pre {};
  // The directory's own stat as the search opened it, for "." and "..".
  bool dir_known = false;
  struct stat dir_stat {};
  // Where copy_found last copied to, held open for the rest of the directory.
  std::string to_text;
  int to_fd = -1;
  int to_umask = -1;
  // The step whose entry copy_found copied last (0: none), as it was read.
  uint32_t copied_at = 0;
  FileInfo copied{};
  PackedTimes times;
  // The stats taken so far, and those taken ahead from then on.
  uint32_t stats_taken = 0;
  std::unique_ptr<StatAhead> ahead;

  void set_pattern(std::string_view text) {
    fcb_form(text, pattern, true);
    every_name = std::all_of(pattern, pattern + sizeof pattern, [](char c) { return c == '?'; });
  }
  // Advances to the next match and fills the record.
  uint16_t step(FindRecord* rec);
  // Whether "." (at 0) or ".." (at 1), or an entry of the listing, is one
  // the search finds; the record is filled when it is.
  bool dot_entry(uint32_t at, FindRecord* rec, int drive);
  bool listed_entry(size_t index, FindRecord* rec, int drive);

  // The directory, opened when first needed: an exact search may need it
  // only to act on what it found.
  int dir() {
    if (dir_fd < 0)
      dir_fd = ::open(host_or_root(host_dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir_fd;
  }
  int stat_entry(size_t index, const NamedEntry& e, struct stat* st, int flags) {
    if (prestat) {
      *st = pre;
      return 0;
    }
    if (ahead) {
      int got = ahead->take(index, st);
      if (got != 1) return got;
    } else if (++stats_taken == STATS_BEFORE_AHEAD) {
      start_stats_ahead(index + 1);
    }
    return fstatat(dir(), e.host.c_str(), st, flags);
  }

  // How a step looks at an entry: not at all (the pattern or the mask
  // leaves it out), by its kind in the listing, or with a stat.
  enum class Look : uint8_t { Skip, Kind, Stat };
  Look look_at(const NamedEntry& e, uint8_t* kind) const;
  // The stats of the entries from listing index `from` on that the steps
  // will want, taken ahead when there are enough of them.
  void start_stats_ahead(size_t from);

  void end() {
    if (ahead) ahead->finish();
    if (dir_fd >= 0) ::close(dir_fd);
    if (to_fd >= 0) ::close(to_fd);
    *this = Search{};
  }
};

bool Search::dot_entry(uint32_t at, FindRecord* rec, int drive) {
  if (root || !(mask & ATTR_DIRECTORY)) return false;
  const char* name = at == 0 ? "." : "..";
  char fcb[11];
  fcb_form(name, fcb, false);
  if (!fcb_match(pattern, fcb)) return false;
  if (mask & ATTR_KIND_ONLY) {
    fill_kind(rec, name, nullptr, ATTR_DIRECTORY, drive);
    return true;
  }
  if (!dir_known) {
    if (fstat(dir(), &dir_stat) != 0) return false;
    dir_known = true;
  }
  fill_record(rec, name, nullptr, ATTR_DIRECTORY, dir_stat, drive, times);
  return true;
}

Search::Look Search::look_at(const NamedEntry& e, uint8_t* kind) const {
  if (!every_name) {
    char fcb[11];
    fcb_form(e.dos, fcb, false);
    if (!fcb_match(pattern, fcb)) return Look::Skip;
  }
  bool hidden = e.host[0] == '.';
  if (hidden && !(mask & ATTR_HIDDEN)) return Look::Skip;
  // The kind known from the directory saves a stat for entries the mask
  // leaves out; links and unknown kinds need the stat to tell.
  if (e.type == DT_DIR && !(mask & ATTR_DIRECTORY)) return Look::Skip;
  bool known = e.type == DT_DIR || e.type == DT_REG;
  if (!known && e.type != DT_LNK && e.type != DT_UNKNOWN && !(mask & ATTR_SYSTEM))
    return Look::Skip;
  if (mask & ATTR_KIND_ONLY) {
    *kind = kind_attributes(e, mask);
    if (*kind != 0) return Look::Kind;
  }
  return Look::Stat;
}

void Search::start_stats_ahead(size_t from) {
  const std::vector<NamedEntry>& entries = listing->entries;
  if (prestat || dir() < 0 || stop != UINT32_MAX ||
      entries.size() - std::min(from, entries.size()) < STATS_WORTH_AHEAD)
    return;
  std::vector<uint32_t> wanted;
  uint8_t kind = 0;
  for (size_t i = from; i < entries.size(); ++i)
    if (look_at(entries[i], &kind) == Look::Stat) wanted.push_back(static_cast<uint32_t>(i));
  if (wanted.size() < STATS_WORTH_AHEAD) return;
  const int flags = (mask & ATTR_LINK) ? AT_SYMLINK_NOFOLLOW : 0;
  ahead = std::make_unique<StatAhead>(dir(), *listing, std::move(wanted), flags);
  if (!stat_helpers().lend(ahead.get())) ahead.reset();
}

bool Search::listed_entry(size_t index, FindRecord* rec, int drive) {
  const NamedEntry& e = listing->entries[index];
  uint8_t kind = 0;
  switch (look_at(e, &kind)) {
    case Look::Skip:
      return false;
    case Look::Kind:
      fill_kind(rec, e.dos, &e, kind, drive);
      return true;
    case Look::Stat:
      break;
  }
  bool hidden = e.host[0] == '.';
  struct stat st {};
  if (mask & ATTR_LINK) {
    if (stat_entry(index, e, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    stat_at = next;
    found = st;
    if (S_ISLNK(st.st_mode)) {
      uint8_t attr = ATTR_LINK;
      if (hidden) attr |= ATTR_HIDDEN;
      fill_record(rec, e.dos, &e, attr, st, drive, times);
      return true;
    }
  } else if (stat_entry(index, e, &st, 0) != 0) {
    return false;
  }
  uint8_t attr = attributes_of(e.host, st);
  if ((attr & ATTR_DIRECTORY) && !(mask & ATTR_DIRECTORY)) return false;
  if ((attr & ATTR_SYSTEM) && !(mask & ATTR_SYSTEM)) return false;
  fill_record(rec, e.dos, &e, attr, st, drive, times);
  return true;
}

uint16_t Search::step(FindRecord* rec) {
  tell_long_work();
  int drive = rec->reserved[0] - 1;
  while (true) {
    uint32_t at = next++;
    bool matched = false;
    if (at < 2) {
      matched = dot_entry(at, rec, drive);
    } else {
      size_t index = at - 2;
      if (index >= listing->entries.size() || at >= stop) break;
      matched = listed_entry(index, rec, drive);
    }
    if (matched) {
      le::store32(rec->reserved + 5, next);
      return OK;
    }
  }
  end();
  return ERR_NO_MORE_FILES;
}

// The searches under way, found again by the id in their record.
class SearchTable {
 public:
  Search* of(const FindRecord& rec) {
    uint32_t id = le::load32(rec.reserved + 1);
    for (auto& s : searches_)
      if (s.id != 0 && s.id == id) return &s;
    return nullptr;
  }

  // A free slot, or the oldest one: searches that are never finished must
  // not use up the table.
  Search* take() {
    Search* slot = nullptr;
    for (auto& s : searches_) {
      if (s.id == 0) {
        slot = &s;
        break;
      }
      if (!slot || s.id < slot->id) slot = &s;
    }
    slot->end();
    slot->id = ++serial_;
    if (slot->id == 0) slot->id = ++serial_;
    return slot;
  }

  void end_all() {
    for (auto& s : searches_) s.end();
  }

 private:
  static constexpr int MAX_SEARCHES = 16;
  Search searches_[MAX_SEARCHES];
  uint32_t serial_ = 0;
};

}  // namespace

// A directory held while the one-look scope is open: the files of one
// directory looked at one by one (the file sections of a list, the files a
// title file names) resolve it once and, from the second file on, are
// named to its descriptor alone.
struct HeldDirectory {
  uint64_t look = 0;
  int drive = -1;
  std::vector<std::string> parts;
  std::string host;  // "" for "/"
  int uses = 0;
  int fd = -1;

  bool holds(uint64_t now, const DosPath& p) const {
    return now != 0 && look == now && drive == p.drive && parts == p.parts;
  }
  void hold(uint64_t now, const DosPath& p, const std::string& host_dir) {
    forget();
    look = now;
    drive = p.drive;
    parts = p.parts;
    host = host_dir;
  }
  // The descriptor to name its entries to, AT_FDCWD when it is not held
  // open: opened at the second use, and tried once.
  int at() {
    if (uses++ == 1) fd = ::open(host_or_root(host).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : AT_FDCWD;
  }
  void forget() {
    if (fd >= 0) ::close(fd);
    *this = HeldDirectory{};
  }
};
namespace {

struct Searches {
  Searches() = default;
  Searches(const Searches&) = delete;
  Searches& operator=(const Searches&) = delete;
  // The directories a run held open close with it; its helpers end after
  // its searches.
  ~Searches() {
    table.end_all();
    search_dir.forget();
    time_dir.forget();
  }

  ProcessThreads<StatHelpers> helpers;
  SearchTable table;
  // The directory of the last search, and that of the last file whose time
  // was read.
  HeldDirectory search_dir;
  HeldDirectory time_dir;
};

Searches& searches() { return run::state<Searches>(); }
SearchTable& search_table() { return searches().table; }
StatHelpers& stat_helpers() { return searches().helpers.get(); }

}  // namespace

void end_all_searches() { search_table().end_all(); }

}  // namespace detail

using detail::DosPath;
using detail::Resolved;
using detail::Search;
using detail::search_table;

namespace {

// The host directory of a search's path (its last part taken off), from
// the held directory when the one-look scope holds it.
uint16_t search_host_dir(const DosPath& p, std::string* host_dir) {
  detail::HeldDirectory& held = detail::searches().search_dir;
  const uint64_t look = detail::one_look_generation();
  if (!p.parts.empty() && held.holds(look, p)) {
    detail::tell_long_work();
    *host_dir = held.host;
    return OK;
  }
  Resolved r;
  if (uint16_t e = detail::resolve(p, &r)) return e;
  if (!p.parts.empty() && !r.exists) return ERR_PATH_NOT_FOUND;
  *host_dir = r.host == "/" ? "" : r.host;
  if (look != 0 && !p.parts.empty()) held.hold(look, p, *host_dir);
  return OK;
}

// What a search reads: the listing, the one entry an exact name can match
// (SIZE_MAX: all of them), the directory's descriptor when it was opened,
// and the lstat of that one entry when it was taken already.
struct SearchSource {
  std::shared_ptr<const detail::Listing> listing;
  size_t only = SIZE_MAX;
  int fd = -1;
  bool prestat = false;
  struct stat pre {};
  struct stat dir {};  // of fd, when it is open
};

// The one host entry of a name without wildcards in a directory not read
// yet, in a listing of its own: a plain name that the host has as it is,
// is that entry's DOS name, and its lstat is the stat the step needs
// unless it is a link. false when there is no such entry.
bool entry_of_exact_name(const DosPath& p, const std::string& host_dir, const std::string& last,
                         SearchSource* source) {
  detail::HeldDirectory& held = detail::searches().search_dir;
  detail::NamedEntry e;
  e.type = DT_UNKNOWN;
  const bool plain = detail::plain_name(last);
  const int at = plain && held.holds(detail::one_look_generation(), p) ? held.at() : AT_FDCWD;
  const std::string named = at == AT_FDCWD ? detail::join_host(host_dir, last) : last;
  struct stat& pre = source->pre;
  if (plain && fstatat(at, named.c_str(), &pre, AT_SYMLINK_NOFOLLOW) == 0) {
    e.host = e.dos = last;
    source->prestat = !S_ISLNK(pre.st_mode);
    e.type = S_ISDIR(pre.st_mode) ? DT_DIR : S_ISREG(pre.st_mode) ? DT_REG : DT_UNKNOWN;
  } else if (!detail::lookup(host_dir, last, &e.host, &e.dos, &e.type)) {
    return false;
  }
  if (e.host.empty()) return false;
  auto one = std::make_shared<detail::Listing>();
  one->entries.push_back(std::move(e));
  source->listing = std::move(one);
  source->only = 0;
  return true;
}

// A name without wildcards can match only the entry of that DOS name: the
// kept listing's index finds it, and a directory not read yet is not read
// (nor opened) for it. A name that is not there ends the search at once
// (ERR_NO_MORE_FILES) in a directory that is there.
uint16_t exact_source(const DosPath& p, const std::string& host_dir, const std::string& last,
                      SearchSource* source) {
  source->listing = detail::kept_listing(host_dir);
  if (source->listing) {
    auto it = source->listing->by_fold.find(detail::fold_name(last));
    if (it != source->listing->by_fold.end()) source->only = it->second;
  } else {
    entry_of_exact_name(p, host_dir, last, source);
  }
  if (source->only != SIZE_MAX) return OK;
  struct stat st {};
  if (stat(detail::host_or_root(host_dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return ERR_PATH_NOT_FOUND;
  return ERR_NO_MORE_FILES;
}

// A pattern: the whole listing, read through the directory opened for it.
uint16_t pattern_source(const std::string& host_dir, SearchSource* source) {
  int fd = ::open(detail::host_or_root(host_dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ERR_PATH_NOT_FOUND;
  if (fstat(fd, &source->dir) == 0) source->listing = detail::listing_of(host_dir, fd, source->dir);
  if (!source->listing) {
    ::close(fd);
    return ERR_PATH_NOT_FOUND;
  }
  source->fd = fd;
  return OK;
}

}  // namespace

uint16_t find_first(const char* pattern, uint8_t mask, FindRecord* record) {
  DosPath p;
  if (uint16_t e = detail::parse_path(pattern, &p, detail::Wildcards::InLastPart)) return e;
  if (p.parts.empty()) return ERR_NO_MORE_FILES;
  std::string last = p.parts.back();
  p.parts.pop_back();
  std::string host_dir;
  if (uint16_t e = search_host_dir(p, &host_dir)) return e;
  SearchSource source;
  const bool exact = last.find_first_of("*?") == std::string::npos;
  if (uint16_t e =
          exact ? exact_source(p, host_dir, last, &source) : pattern_source(host_dir, &source)) {
    if (e == ERR_NO_MORE_FILES) {
      // As after a search that ended: find_next finds nothing from it.
      *record = FindRecord{};
      record->reserved[0] = static_cast<uint8_t>(p.drive + 1);
    }
    return e;
  }
  Search* slot = search_table().take();
  slot->drive = p.drive;
  slot->dir_fd = source.fd;
  slot->listing = std::move(source.listing);
  slot->host_dir = host_dir;
  slot->mask = mask;
  slot->root = p.parts.empty();
  slot->next = 0;
  slot->prestat = source.prestat;
  slot->pre = source.pre;
  slot->dir_known = source.fd >= 0;
  slot->dir_stat = source.dir;
  slot->set_pattern(last);
  if (source.only != SIZE_MAX) {
    slot->next = static_cast<uint32_t>(2 + source.only);
    slot->stop = slot->next + 1;
  }
  *record = FindRecord{};
  record->reserved[0] = static_cast<uint8_t>(p.drive + 1);
  le::store32(record->reserved + 1, slot->id);
  return slot->step(record);
}

namespace detail {

void end_one_look_holds() {
  Searches& s = searches();
  s.time_dir.forget();
  s.search_dir.forget();
}

}  // namespace detail

uint16_t readable_file_time(const char* path, uint16_t* time, uint16_t* date) {
  DosPath p;
  if (uint16_t e = detail::parse_path(path, &p)) return e;
  if (p.parts.empty()) return ERR_ACCESS_DENIED;
  std::string last = p.parts.back();
  p.parts.pop_back();
  detail::HeldDirectory& held = detail::searches().time_dir;
  const uint64_t look = detail::one_look_generation();
  std::string dir_host;
  // Names to the held directory when there is one, else by the whole path.
  int at = AT_FDCWD;
  if (held.holds(look, p)) {
    detail::tell_long_work();
    dir_host = held.host;
    at = held.at();
  } else {
    Resolved dir;
    if (uint16_t e = detail::resolve(p, &dir)) return e;
    if (!dir.exists) return ERR_PATH_NOT_FOUND;
    dir_host = dir.host == "/" ? "" : dir.host;
    if (look != 0) {
      held.hold(look, p, dir_host);
      at = held.at();
    }
  }
  auto named = [&](const std::string& name) {
    return at == AT_FDCWD ? detail::join_host(dir_host, name) : name;
  };
  // A plain name that the host has as it is needs no lookup: the stat that
  // gives the date also finds it. Other names go through the directory.
  struct stat st {};
  bool plain = detail::plain_name(last);
  std::string host = named(last);
  int found = plain ? ::fstatat(at, host.c_str(), &st, 0) : -1;
  if (found != 0 && (!plain || errno == ENOENT)) {
    std::string name;
    if (!detail::lookup(dir_host, last, &name)) return ERR_FILE_NOT_FOUND;
    host = named(name);
    found = ::fstatat(at, host.c_str(), &st, 0);
  }
  if (found != 0) return ERR_FILE_NOT_FOUND;
  // Devices, pipes and directories are never opened as files.
  if (!S_ISREG(st.st_mode)) return ERR_ACCESS_DENIED;
  // The owner's read bit alone decides for the owner (an access list never
  // overrides it), so only others' files need the kernel's check.
  bool own = st.st_uid == detail::effective_uid() && (st.st_mode & S_IRUSR) != 0;
  if (!own && faccessat(at, host.c_str(), R_OK, AT_EACCESS) != 0)
    return detail::errno_to_dos(errno);
  detail::pack_mtime(st.st_mtim.tv_sec, time, date);
  return OK;
}

uint16_t find_next(FindRecord* record) {
  Search* s = search_table().of(*record);
  if (!s) return ERR_NO_MORE_FILES;
  s->next = le::load32(record->reserved + 5);
  return s->step(record);
}

namespace {

// The host entry that the record's last step found, with its search.
const detail::NamedEntry* found_entry(const FindRecord* record, Search** search) {
  Search* s = search_table().of(*record);
  if (!s || !s->listing) return nullptr;
  uint32_t at = le::load32(record->reserved + 5);
  if (at < 3 || at - 3 >= s->listing->entries.size()) return nullptr;
  *search = s;
  return &s->listing->entries[at - 3];
}

}  // namespace

uint16_t remove_found(const FindRecord* record) {
  Search* s = nullptr;
  const detail::NamedEntry* e = found_entry(record, &s);
  if (!e) return ERR_FILE_NOT_FOUND;
  const bool looked_at = s->stat_at == le::load32(record->reserved + 5);
  // A link that the directory lists as one goes as itself without a look:
  // the unlink never follows it, and refuses a directory put there since.
  if (!looked_at && e->type == DT_LNK && (record->attribute & ATTR_LINK)) {
    if (unlinkat(s->dir(), e->host.c_str(), 0) != 0) return detail::errno_to_dos(errno);
    return OK;
  }
  struct stat st = s->found;
  if (!looked_at && fstatat(s->dir(), e->host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return detail::errno_to_dos(errno);
  return detail::delete_entry(s->dir(), e->host, st);
}

namespace detail {

uint16_t delete_entry(int dir_fd, const std::string& host, const struct stat& st) {
  // A directory put there since is refused by the unlink itself.
  if (S_ISDIR(st.st_mode)) return ERR_ACCESS_DENIED;
  if (S_ISREG(st.st_mode) && (attributes_of(host, st) & ATTR_READONLY)) return ERR_ACCESS_DENIED;
  if (unlinkat(dir_fd, host.c_str(), 0) != 0) return errno_to_dos(errno);
  return OK;
}

}  // namespace detail

namespace {

// The search's destination directory to_dir, held open: a directory's
// entries all go to one place, whose path is looked up once.
uint16_t hold_destination(Search* s, const char* to_dir) {
  if (s->to_fd < 0 || s->to_text != to_dir) {
    if (s->to_fd >= 0) ::close(s->to_fd);
    s->to_text = to_dir;
    s->to_fd = detail::made_directory().take(s->to_text);
    if (s->to_fd < 0) {
      Resolved into;
      DosPath p;
      if (uint16_t err = detail::parse_path(to_dir, &p)) return err;
      if (uint16_t err = detail::resolve(p, &into)) return err;
      if (!into.exists) return ERR_PATH_NOT_FOUND;
      s->to_fd = ::open(into.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (s->to_fd < 0) return ERR_PATH_NOT_FOUND;
    }
    s->to_umask = detail::creation_umask(s->to_fd);
  }
  return OK;
}

}  // namespace

uint16_t copy_found(const FindRecord* record, const char* to_dir) {
  Search* s = nullptr;
  const detail::NamedEntry* e = found_entry(record, &s);
  if (!e) return ERR_FILE_NOT_FOUND;
  s->copied_at = 0;
  if (uint16_t err = hold_destination(s, to_dir)) return err;
  uint16_t err =
      detail::copy_new_at(s->dir(), e->host, s->to_fd, e->host, s->to_umask, false, &s->copied);
  if (err == OK) s->copied_at = le::load32(record->reserved + 5);
  return err;
}

uint16_t remove_found_copied(const FindRecord* record) {
  Search* s = nullptr;
  const detail::NamedEntry* e = found_entry(record, &s);
  if (!e) return ERR_FILE_NOT_FOUND;
  if (s->copied_at == 0 || s->copied_at != le::load32(record->reserved + 5))
    return ERR_INVALID_HANDLE;
  s->copied_at = 0;
  // The copy is the entry of its host name where it went.
  struct stat copy {};
  struct stat st {};
  if (fstatat(s->to_fd, e->host.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0) return ERR_FILE_EXISTS;
  if (fstatat(s->dir(), e->host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return detail::errno_to_dos(errno);
  const FileInfo& read = s->copied;
  // The entry here is still the one that was read, as it was read, and its
  // copy holds it whole; a link's own time is not what its copy is about.
  auto same = [&](const struct stat& now) {
    const int64_t mtime_ns =
        static_cast<int64_t>(now.st_mtim.tv_sec) * 1'000'000'000 + now.st_mtim.tv_nsec;
    return read.link == S_ISLNK(now.st_mode) && read.size == static_cast<uint64_t>(now.st_size) &&
           (read.link || read.mtime_ns == mtime_ns);
  };
  bool unchanged = read.device == st.st_dev && read.inode == st.st_ino && same(st);
  bool whole = !(copy.st_dev == st.st_dev && copy.st_ino == st.st_ino) && same(copy);
  if (!unchanged || !whole) return ERR_FILE_EXISTS;
  return detail::delete_entry(s->dir(), e->host, st);
}

uint16_t find_first_below(const FindRecord* found_dir, const char* pattern, uint8_t mask,
                          FindRecord* record) {
  detail::tell_long_work();
  Search* above = search_table().of(*found_dir);
  if (!above || !above->listing) return ERR_INVALID_HANDLE;
  const detail::NamedEntry* e = found_entry(found_dir, &above);
  if (!e) return ERR_PATH_NOT_FOUND;
  std::string host_dir = detail::join_host(above->host_dir, e->host);
  const int drive = above->drive;
  int fd = openat(above->dir(), e->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ERR_PATH_NOT_FOUND;
  struct stat st {};
  std::shared_ptr<const detail::Listing> listing;
  if (fstat(fd, &st) == 0) listing = detail::listing_of(host_dir, fd, st);
  if (!listing) {
    ::close(fd);
    return ERR_PATH_NOT_FOUND;
  }
  Search* slot = search_table().take();
  slot->drive = drive;
  slot->dir_fd = fd;
  slot->listing = std::move(listing);
  slot->host_dir = std::move(host_dir);
  slot->mask = mask;
  slot->root = false;
  slot->next = 0;
  slot->dir_known = true;
  slot->dir_stat = st;
  slot->set_pattern(pattern);
  *record = FindRecord{};
  record->reserved[0] = static_cast<uint8_t>(drive + 1);
  le::store32(record->reserved + 1, slot->id);
  return slot->step(record);
}

uint16_t remove_found_dir(const FindRecord* record) {
  Search* s = search_table().of(*record);
  if (!s || !s->listing) return ERR_INVALID_HANDLE;
  const detail::NamedEntry* e = found_entry(record, &s);
  if (!e) return ERR_PATH_NOT_FOUND;
  // A link put there since is refused as not a directory.
  if (unlinkat(s->dir(), e->host.c_str(), AT_REMOVEDIR) != 0) return detail::errno_to_dos(errno);
  return OK;
}

namespace detail {

bool search_directory(const FindRecord& record, int* dir_fd, std::string* host_dir,
                      std::shared_ptr<const Listing>* listing, size_t* found) {
  Search* s = search_table().of(record);
  if (!s || !s->listing) return false;
  *dir_fd = s->dir();
  if (*dir_fd < 0) return false;
  *host_dir = s->host_dir;
  *listing = s->listing;
  uint32_t at = le::load32(record.reserved + 5);
  *found = at >= 3 && at - 3 < s->listing->entries.size() ? at - 3 : SIZE_MAX;
  return true;
}

}  // namespace detail

uint16_t current_name(const char* dir, const FindRecord* record, std::string* name) {
  const uint64_t identity = detail::load_identity(record);
  if (identity == 0) {
    name->assign(record->name, strnlen(record->name, sizeof record->name));
    return OK;
  }
  DosPath p;
  if (uint16_t e = detail::parse_path(dir, &p)) return e;
  Resolved r;
  if (uint16_t e = detail::resolve(p, &r)) return e;
  if (!r.exists) return ERR_PATH_NOT_FOUND;
  auto listing = detail::listing_of(r.host == "/" ? "" : r.host);
  if (!listing) return ERR_PATH_NOT_FOUND;
  size_t at = listing->by_identity.find(identity);
  if (at == SIZE_MAX) return ERR_FILE_NOT_FOUND;
  *name = listing->entries[at].dos;
  return OK;
}

uint16_t make_found_dir(const FindRecord* record, const char* to_dir, const char* path) {
  Search* s = nullptr;
  const detail::NamedEntry* e = found_entry(record, &s);
  if (!e) return ERR_FILE_NOT_FOUND;
  if (uint16_t err = hold_destination(s, to_dir)) return err;
  if (mkdirat(s->to_fd, e->host.c_str(), 0777) != 0)
    return errno == EEXIST ? ERR_FILE_EXISTS : detail::errno_to_dos(errno);
  detail::made_directory().keep(
      path, openat(s->to_fd, e->host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  return OK;
}

}  // namespace dos
