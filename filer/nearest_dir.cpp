/*
 * Tries the directory of the path record, then cuts one name at a time off a copy until a
 * directory can be entered. The record is rewritten only after that succeeds, and the last name
 * cut off is then looked up in the fresh listing.
 */
#include "filer/nearest_dir.h"

#include <cstring>

#include "common/handoff/paths.h"
#include "common/text/sjis.h"
#include "filer/directory.h"
#include "platform/dos.h"

bool cut_to_parent(char* path, char* name, size_t room) {
  // The second byte of a Shift-JIS character can equal the backslash, so a plain byte search could
  // cut inside a name.
  char* slash = sjis::find_last(path, '\\');
  if (slash == nullptr || slash[1] == '\0') return false;
  if (room > 0) sjis::copy(name, slash + 1, room - 1);
  *slash = '\0';
  // "A:" alone means the drive's current directory, not its root.
  if (std::strlen(path) == 2 && path[1] == ':') std::strcat(path, "\\");
  return true;
}

bool climb_to_nearest_dir(char* came_from, size_t room, bool* entered) {
  bool ignored = false;
  if (entered == nullptr) entered = &ignored;
  *entered = false;
  char* path = filer_path();
  uint16_t e = dos::change_dir(path);
  *entered = e == dos::OK;
  // A drive that is not ready has nothing above it to go to.
  if (e == dos::OK || e == dos::ERR_FAIL_ON_INT24) return false;
  char at[PATH_BUFFER_BYTES];
  sjis::copy(at, path, sizeof at - 1);
  char child[PATH_BUFFER_BYTES] = "";
  // Each cut overwrites child: if "A:\X\Y\Z" and "A:\X\Y" fail, "A:\X" is entered with child "Y".
  while (cut_to_parent(at, child, sizeof child)) {
    e = dos::change_dir(at);
    if (e == dos::ERR_FAIL_ON_INT24) return false;
    if (e != dos::OK) continue;
    *entered = true;
    std::strcpy(path, at);
    if (room > 0) sjis::copy(came_from, child, room - 1);
    return true;
  }
  return false;
}

int entry_index(const char* name) {
  for (int i = 0, n = entry_count(); i < n; ++i)
    if (sjis::equal_ignore_case(dir_entries()[i].name, name)) return i;
  return -1;
}

int read_nearest_directory() {
  char came_from[PATH_BUFFER_BYTES] = "";
  bool entered = false;
  bool climbed = climb_to_nearest_dir(came_from, sizeof came_from, &entered);
  // The look that found the directory entered it.
  if (entered)
    read_entered_directory();
  else
    read_directory();
  if (!climbed) return -1;
  // A file now bearing the lost directory's name is found too.
  int at = came_from[0] != '\0' ? entry_index(came_from) : -1;
  return at < 0 ? 0 : at;
}
