#include <cstring>
#include <optional>
#include <string>

#include "common/fileops/fileops.h"
#include "common/handoff/paths.h"
#include "common/text/messages.h"
#include "common/ui/dialogs.h"
#include "platform/dos.h"
#include "platform/dos_tree.h"

namespace {

// Files and directories, read-only, hidden or archived; links as links.
constexpr uint8_t TREE_SEARCH_MASK = 0x33 | dos::ATTR_LINK;

// A file of the source tree that its copy under the destination holds as it is.
bool arrived(const char* source, const dos::FileInfo& d) {
  dos::FileInfo s;
  if (dos::file_info(source, false, &s) != dos::OK) return false;
  if (s.device == d.device && s.inode == d.inode) return false;
  return s.link == d.link && s.size == d.size && (s.link || s.mtime_ns == d.mtime_ns);
}

bool fits(char* out, const std::string& path) {
  if (path.size() >= PATH_BUFFER_BYTES) {
    error_box(text::MSG_PATH_TOO_LONG);
    return false;
  }
  std::strcpy(out, path.c_str());
  return true;
}

// Where the directory source goes in destination_parent: the directory
// there of its host name, made when missing (made then tells so). 0, or -1
// with the error shown (a drive that is not ready is left to the next copy,
// which finds crit_error() set).
int copy_destination(const char* source, const char* destination_parent, char* destination,
                     bool* made) {
  for (int look = 0; look < 2; ++look) {
    std::string there;
    dos::FileInfo info;
    uint16_t e = dos::same_host_name(source, destination_parent, &there, &info);
    if (e == dos::OK) {
      if (!fits(destination, there)) return -1;
      if (info.directory || info.link) return 0;
      // A file of that name: nothing goes into it.
      error_box(text::MSG_CANNOT_WRITE, destination);
      return -1;
    }
    if (e == dos::ERR_FILE_NOT_FOUND) {
      e = dos::make_dir_into(source, destination_parent, &there);
      if (e == dos::OK) {
        *made = true;
        return fits(destination, there) ? 0 : -1;
      }
      if (e == dos::ERR_FILE_EXISTS) continue;
    }
    if (crit_error() != 0) return -1;
    error_box(e == dos::ERR_DISK_FULL ? text::MSG_DISK_FULL : text::MSG_CANNOT_WRITE,
              e == dos::ERR_DISK_FULL ? nullptr : destination_parent);
    return -1;
  }
  error_box(text::MSG_CANNOT_WRITE, destination_parent);
  return -1;
}

void delete_entry(const dos::FindRecord& entry, std::optional<dos::RemovalBatch>& batch) {
  if (!(entry.attribute & dos::ATTR_LINK)) show_progress("%-13.13s", entry.name);
  if (!batch || !batch->remove(entry)) dos::remove_found(&entry);
}

// One file or link of a move: copied, then deleted from the source once its
// copy holds it whole. 0 also when it stays (read-only, changed since, or
// settled by the conflict rules without a copy); -1 with the failure shown.
int move_file(const char* source, const char* destination, bool made, dos::FindRecord* entry) {
  if (made) {
    if (copy_found_file(source, destination, entry) != 0) return -1;
    // Not copied by the search: the file of its host name was there, and
    // the conflict rules had it.
    if (dos::remove_found_copied(entry) != dos::ERR_INVALID_HANDLE) return 0;
  } else if (copy_file(source, destination, entry) != 0) {
    return -1;
  }
  if (!copy_arrived()) return 0;
  char file[PATH_BUFFER_BYTES];
  if (!join_or_report(file, source, entry->name)) return -1;
  // Its copy is the file of its host name there.
  dos::FileInfo copy;
  if (dos::same_host_name(file, destination, nullptr, &copy) != dos::OK) return 0;
  if (arrived(file, copy)) dos::remove_found(entry);
  return 0;
}

// The search of the directory, below the entry found for it in the level
// above when there is one.
uint16_t search(const char* source, const dos::FindRecord* found, uint8_t mask,
                dos::FindRecord* entry) {
  if (found != nullptr) {
    uint16_t e = dos::find_first_below(found, "*.*", mask, entry);
    if (e != dos::ERR_INVALID_HANDLE) return e;
  }
  char pattern[PATH_BUFFER_BYTES];
  if (!join_or_report(pattern, source, "*.*")) return dos::ERR_PATH_NOT_FOUND;
  return dos::find_first(pattern, mask, entry);
}

// The directory a level of a copy or a move goes into, in destination;
// made: the walk made it. 0, or -1 after the error box.
int enter_destination(const char* source, const char* destination_parent, const char* name,
                      const dos::FindRecord* found, bool above_made, char* destination,
                      bool* made) {
  if (name == nullptr) return join_or_report(destination, destination_parent, nullptr) ? 0 : -1;
  if (above_made) {
    if (!join_or_report(destination, destination_parent, name)) return -1;
    *made = dos::make_found_dir(found, destination_parent, destination) == dos::OK;
    if (*made) return 0;
  }
  // The directory of the source's host name, never another that shares its
  // alias there.
  return copy_destination(source, destination_parent, destination, made) != 0 ? -1 : 0;
}

// found: the directory's entry in the search of the level above (nullptr at
// the top); above_made: that level made the directory the copy goes into;
// above: that level's removals.
int walk(int mode, const char* source_parent, const char* destination_parent, const char* name,
         int level, const dos::FindRecord* found, bool above_made, dos::RemovalBatch* above) {
  if (level > TREE_LEVELS_MAX) {
    error_box(text::MSG_TREE_TOO_DEEP);
    return -1;
  }
  char source[PATH_BUFFER_BYTES], destination[PATH_BUFFER_BYTES] = "";
  if (!join_or_report(source, source_parent, name)) return -1;
  // A copy and a move make the tree under the destination; what a walk
  // made holds only what it copied: no questions there.
  bool made = false;
  if (mode != TREE_DELETE && enter_destination(source, destination_parent, name, found, above_made,
                                               destination, &made) != 0)
    return -1;
  // Into what it made the walk copies by name and kind alone; a delete
  // needs no more either, as the removal looks at the entry itself.
  uint8_t mask =
      made || mode == TREE_DELETE ? TREE_SEARCH_MASK | dos::ATTR_KIND_ONLY : TREE_SEARCH_MASK;
  dos::FindRecord entry;
  if (search(source, found, mask, &entry) != dos::OK) return -1;
  std::optional<dos::RemovalBatch> batch;
  if (mode == TREE_DELETE) {
    batch.emplace(entry, above);
    if (!batch->usable()) batch.reset();
  }
  int result = 0;
  do {
    if (entry.name[0] == '.') continue;
    if ((entry.attribute & dos::ATTR_DIRECTORY) && !(entry.attribute & dos::ATTR_LINK)) {
      if (walk(mode, source, destination, entry.name, level + 1, &entry, made,
               batch ? &*batch : nullptr) != 0) {
        result = -1;
        break;
      }
      continue;
    }
    if (mode == TREE_COPY) {
      int copied = made ? copy_found_file(source, destination, &entry)
                        : copy_file(source, destination, &entry);
      if (copied != 0) return -1;
      continue;
    }
    // A failed move ends the walk; what did not go yet stays where it is.
    if (mode == TREE_DELETE_ARRIVED) {
      if (move_file(source, destination, made, &entry) != 0) return -1;
      continue;
    }
    delete_entry(entry, batch);
  } while (dos::find_next(&entry) == dos::OK);
  // The removals remove the directory themselves once they are done.
  const bool removed_later = batch && batch->close();
  // What still holds files stays, and so do its parents.
  if (level > 0 && mode != TREE_COPY && !removed_later &&
      (found == nullptr || dos::remove_found_dir(found) == dos::ERR_INVALID_HANDLE))
    dos::remove_dir(source);
  return result;
}

}  // namespace

int tree_walk(int mode, const char* source_parent, const char* destination_parent,
              const char* name) {
  if (mode != TREE_COPY && mode != TREE_DELETE_ARRIVED) mode = TREE_DELETE;
  return walk(mode, source_parent, destination_parent, name, 0, nullptr, false, nullptr);
}
