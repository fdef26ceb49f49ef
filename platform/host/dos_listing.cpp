// Kept names: the listings of host directories and the plain-name indexes
// of their ASCII names, each kept while its directory stands as it was read.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "dos_internal.h"
#include "platform/dos.h"
#include "platform/run_state.h"

namespace dos {
namespace detail {
namespace {

// One-look scopes (dos::OneLook): while one is open, a directory found
// standing once is not looked at again.
class OneLookScopes {
 public:
  void open() {
    if (depth_++ == 0) ++generation_;
  }
  void close() { --depth_; }
  uint64_t generation() const { return depth_ > 0 ? generation_ : 0; }

  bool looked_at(const DirStamp& d) const { return depth_ > 0 && d.looked_in == generation_; }
  void mark_looked(const DirStamp& d) const {
    if (depth_ > 0) d.looked_in = generation_;
  }

 private:
  int depth_ = 0;
  uint64_t generation_ = 0;
};

OneLookScopes& one_look() { return run::state<OneLookScopes>(); }

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a directory read now could still change without its times
// showing it: the file system stamps changes with a clock that ticks in
// steps of milliseconds, so a change in the same step as the read gets the
// times the read saw. Names read so are used once, not kept.
bool racy_times(const struct stat& st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  auto not_older = [&](const timespec& t) {
    return t.tv_sec > now.tv_sec || (t.tv_sec == now.tv_sec && t.tv_nsec >= now.tv_nsec);
  };
  return not_older(st.st_mtim) || not_older(st.st_ctim);
}

DirStamp stamp_of(const struct stat& st) {
  DirStamp stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, racy_times(st)};
  one_look().mark_looked(stamp);
  return stamp;
}

bool still_stands(const DirStamp& d, const struct stat& st) {
  bool stands = !d.racy && d.dev == st.st_dev && d.ino == st.st_ino &&
                same_time(d.mtime, st.st_mtim) && same_time(d.ctime, st.st_ctim);
  if (stands) one_look().mark_looked(d);
  return stands;
}

// The ASCII host names of a directory by their capitals, each kept for the
// first host name in byte order: enough to look up plain DOS names.
struct PlainIndex {
  DirStamp stamp;
  std::unordered_map<std::string, std::pair<std::string, uint8_t>> by_upper;
};

// What is kept of directories (listings or plain-name indexes), by path and
// by identity, so that a directory reached by two paths (/bin and /usr/bin)
// is read once.
template <class Kept>
struct KeptByDirectory {
  std::unordered_map<std::string, std::shared_ptr<const Kept>> by_path;
  std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const Kept>> by_id;

  // What was kept of the same directory under another path, now kept under
  // this one too; nullptr when there is none that still holds.
  std::shared_ptr<const Kept> through_other_path(const std::string& host_dir,
                                                 const struct stat& st) {
    auto same = by_id.find({st.st_dev, st.st_ino});
    if (same == by_id.end() || !still_stands(same->second->stamp, st)) return nullptr;
    by_path[host_dir] = same->second;
    return same->second;
  }

  void keep(const std::string& host_dir, const struct stat& st, std::shared_ptr<const Kept> kept) {
    if (by_path.size() > 256) clear();
    by_path[host_dir] = kept;
    by_id[{st.st_dev, st.st_ino}] = std::move(kept);
  }

  void clear() {
    by_path.clear();
    by_id.clear();
  }
};

class KeptNames {
 public:
  std::shared_ptr<const Listing> listing_of(const std::string& host_dir, int dir_fd,
                                            const struct stat& st);
  std::shared_ptr<const Listing> listing_of(const std::string& host_dir);
  std::shared_ptr<const Listing> kept_listing(const std::string& host_dir);
  const PlainIndex* plain_index_of(const std::string& host_dir);
  bool lookup(const std::string& host_dir, const std::string& dos_name, std::string* host_name,
              std::string* proper, uint8_t* type);

  void clear() {
    listings_.clear();
    indexes_.clear();
    found_.clear();
  }

 private:
  const PlainIndex* kept_plain_index(const std::string& host_dir);

  KeptByDirectory<Listing> listings_;
  // Plain names found by a look at the host entry in the open one-look
  // scope, with their kinds.
  std::unordered_map<std::string, uint8_t> found_;
  uint64_t found_in_look_ = 0;
  KeptByDirectory<PlainIndex> indexes_;
};

KeptNames& kept_names() { return run::state<KeptNames>(); }

std::shared_ptr<const Listing> KeptNames::listing_of(const std::string& host_dir, int dir_fd,
                                                     const struct stat& st) {
  auto it = listings_.by_path.find(host_dir);
  if (it != listings_.by_path.end() && still_stands(it->second->stamp, st)) return it->second;
  if (auto same = listings_.through_other_path(host_dir, st)) return same;
  int fd = dup(dir_fd);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return nullptr;
  }
  rewinddir(dir);
  auto listing = std::make_shared<Listing>();
  listing->stamp = stamp_of(st);
  // Room for the names a directory of its size holds, most file systems
  // giving at least a few dozen bytes to each.
  listing->entries.reserve(
      static_cast<size_t>(std::clamp<off_t>(st.st_size / 24, 16, off_t{1} << 16)));
  while (struct dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    listing->entries.push_back(NamedEntry{d->d_name, "", d->d_type});
  }
  closedir(dir);
  assign_dos_names(listing->entries);
  // Every search of the listing records them, and its index goes by them.
  for (NamedEntry& e : listing->entries) e.identity = host_name_identity(e.host);
  listings_.keep(host_dir, st, listing);
  return listing;
}

std::shared_ptr<const Listing> KeptNames::kept_listing(const std::string& host_dir) {
  // A stat tells whether the kept listing still holds.
  auto it = listings_.by_path.find(host_dir);
  if (it == listings_.by_path.end()) return nullptr;
  if (one_look().looked_at(it->second->stamp)) return it->second;
  struct stat st {};
  if (stat(host_or_root(host_dir).c_str(), &st) != 0) return nullptr;
  return still_stands(it->second->stamp, st) ? it->second : nullptr;
}

std::shared_ptr<const Listing> KeptNames::listing_of(const std::string& host_dir) {
  // Only a changed or new directory is opened and read.
  if (auto kept = kept_listing(host_dir)) return kept;
  int fd = ::open(host_or_root(host_dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::shared_ptr<const Listing> l;
  if (fstat(fd, &st) == 0) l = listing_of(host_dir, fd, st);
  ::close(fd);
  return l;
}

// The kept index of the directory when it still holds (nullptr otherwise),
// without reading the directory.
const PlainIndex* KeptNames::kept_plain_index(const std::string& host_dir) {
  auto it = indexes_.by_path.find(host_dir);
  if (it == indexes_.by_path.end() || !it->second) return nullptr;
  if (one_look().looked_at(it->second->stamp)) return it->second.get();
  struct stat st {};
  if (stat(host_or_root(host_dir).c_str(), &st) != 0) return nullptr;
  return still_stands(it->second->stamp, st) ? it->second.get() : nullptr;
}

const PlainIndex* KeptNames::plain_index_of(const std::string& host_dir) {
  if (const PlainIndex* kept = kept_plain_index(host_dir)) return kept;
  struct stat st {};
  if (stat(host_or_root(host_dir).c_str(), &st) != 0) return nullptr;
  std::shared_ptr<const PlainIndex>& slot = indexes_.by_path[host_dir];
  if (slot && still_stands(slot->stamp, st)) return slot.get();
  if (auto same = indexes_.through_other_path(host_dir, st)) return same.get();
  DIR* dir = opendir(host_or_root(host_dir).c_str());
  if (dir == nullptr) return nullptr;
  std::vector<std::pair<std::string, uint8_t>> names;
  while (struct dirent* d = readdir(dir)) {
    const char* n = d->d_name;
    if (std::all_of(n, n + std::strlen(n),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      names.emplace_back(n, d->d_type);
  }
  closedir(dir);
  auto index = std::make_shared<PlainIndex>();
  index->stamp = stamp_of(st);
  index->by_upper.reserve(names.size());
  for (auto& [name, type] : names) {
    std::string upper = name;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto [it, added] = index->by_upper.try_emplace(std::move(upper), name, type);
    if (!added && it->second.first > name) it->second = {std::move(name), type};
  }
  const PlainIndex* kept = index.get();
  indexes_.keep(host_dir, st, std::move(index));
  return kept;
}

bool KeptNames::lookup(const std::string& host_dir, const std::string& dos_name,
                       std::string* host_name, std::string* proper, uint8_t* type) {
  // A host name that is already the DOS name in capitals is always that
  // entry's DOS name, so it needs no listing.
  bool plain = std::all_of(dos_name.begin(), dos_name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z');
  });
  if (plain && listings_.by_path.find(host_dir) == listings_.by_path.end()) {
    auto found = [&](const PlainIndex& index) {
      auto it = index.by_upper.find(dos_name);
      if (it == index.by_upper.end()) return false;
      *host_name = it->second.first;
      if (proper) *proper = dos_name;
      if (type) *type = it->second.second;
      return true;
    };
    // A kept index answers with one look at the directory; the capitals
    // are the first of their letter-case variants in byte order, so it
    // gives the same entry as the test below.
    if (dos_name.find('~') == std::string::npos) {
      if (const PlainIndex* index = kept_plain_index(host_dir)) return found(*index);
    }
    // Within a one-look scope an entry found once is found again without
    // another look.
    uint64_t look = one_look().generation();
    std::string key;
    if (look != 0) {
      if (found_in_look_ != look) {
        found_.clear();
        found_in_look_ = look;
      }
      key = join_host(host_dir, dos_name);
      auto it = found_.find(key);
      if (it != found_.end()) {
        *host_name = dos_name;
        if (proper) *proper = dos_name;
        if (type && it->second != DT_UNKNOWN) *type = it->second;
        return true;
      }
    }
    struct stat st {};
    if (lstat(join_host(host_dir, dos_name).c_str(), &st) == 0) {
      *host_name = dos_name;
      if (proper) *proper = dos_name;
      // The lstat tells what the listing's kind would; a link stays unknown.
      uint8_t kind = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      if (type && kind != DT_UNKNOWN) *type = kind;
      if (look != 0) found_.emplace(std::move(key), kind);
      return true;
    }
    // A plain name that is no alias can only belong to a host name that is
    // the same in another letter case, and of those the first in byte order
    // keeps it. An index of the directory's ASCII names answers that without
    // the names and aliases of a whole listing (a search along PATH asks for
    // absent names in large directories).
    if (dos_name.find('~') == std::string::npos) {
      const PlainIndex* index = plain_index_of(host_dir);
      return index != nullptr && found(*index);
    }
  }
  auto l = listing_of(host_dir);
  if (!l) return false;
  auto it = l->by_fold.find(fold_name(dos_name));
  if (it == l->by_fold.end()) return false;
  *host_name = l->entries[it->second].host;
  if (proper) *proper = l->entries[it->second].dos;
  if (type) *type = l->entries[it->second].type;
  return true;
}

}  // namespace

uint64_t one_look_generation() { return one_look().generation(); }

const FoldIndex::Map& FoldIndex::map() const {
  if (!made_) {
    made_ = true;
    map_.reserve(entries_->size());
    for (size_t i = 0; i < entries_->size(); ++i) map_.emplace(fold_name((*entries_)[i].dos), i);
  }
  return map_;
}

const std::unordered_map<uint64_t, size_t>& IdentityIndex::map() const {
  if (!made_) {
    made_ = true;
    map_.reserve(entries_->size());
    for (size_t i = 0; i < entries_->size(); ++i) map_.emplace(identity_of((*entries_)[i]), i);
  }
  return map_;
}

size_t IdentityIndex::find(uint64_t identity) const {
  auto it = map().find(identity);
  return it == map().end() ? SIZE_MAX : it->second;
}

std::shared_ptr<const Listing> listing_of(const std::string& host_dir, int dir_fd,
                                          const struct stat& st) {
  return kept_names().listing_of(host_dir, dir_fd, st);
}

std::shared_ptr<const Listing> listing_of(const std::string& host_dir) {
  return kept_names().listing_of(host_dir);
}

std::shared_ptr<const Listing> kept_listing(const std::string& host_dir) {
  return kept_names().kept_listing(host_dir);
}

void keep_plain_index(const std::string& host_dir) { kept_names().plain_index_of(host_dir); }

bool lookup(const std::string& host_dir, const std::string& dos_name, std::string* host_name,
            std::string* proper, uint8_t* type) {
  return kept_names().lookup(host_dir, dos_name, host_name, proper, type);
}

void forget_kept_names() { kept_names().clear(); }

}  // namespace detail

OneLook::OneLook() { detail::one_look().open(); }
OneLook::~OneLook() {
  detail::one_look().close();
  if (detail::one_look().generation() == 0) detail::end_one_look_holds();
}

}  // namespace dos
