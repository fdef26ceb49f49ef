#include "common/macro/file_statements.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/fileops/fileops.h"
#include "common/handoff/paths.h"
#include "common/macro/macro_support.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/colours.h"
#include "common/ui/dialogs.h"
#include "common/ui/screen.h"
#include "common/ui/screen_cells.h"
#include "common/ui/window.h"
#include "platform/dos.h"

namespace macro {
namespace {

constexpr int PROGRESS_ENTRY = 3;

struct Arguments {
  char first[VARIABLE_BYTES] = "";
  char second[VARIABLE_BYTES] = "";
  bool has_first = false;
};

// A variable's text for a variable, then an environment reference expanded
// where the statement takes them.
void resolve_argument(const char* argument, bool expand_env, char* out) {
  const char* text = operand_text(argument);
  // The test is on the resolved text, so a variable whose value begins with '%' is expanded too.
  if (expand_env && text[0] == '%') {
    expand_env_argument(text, out, VARIABLE_BYTES);
  } else {
    sjis::copy(out, text, VARIABLE_BYTES - 1);
  }
}

Arguments arguments_of(char* line, bool env_in_shell) {
  Arguments a;
  const char* end = line + std::strlen(line);
  char* first = next_word(line, end);
  if (first == nullptr || *first == '\0') return a;
  char* second = next_word(first, end);
  bool expand = env_in_shell || filer_file_statements();
  resolve_argument(first, expand, a.first);
  if (second != nullptr) resolve_argument(second, expand, a.second);
  // An empty variable names nothing: never the current directory.
  a.has_first = a.first[0] != '\0';
  return a;
}

void open_progress_window(const char* title) {
  if (!filer_file_statements() || progress_window() != 0 || !screen_is_up(1)) return;
  const ColorEntry& c = ui_colour_table()[PROGRESS_ENTRY];
  int id = win_open(24, (screen_lines() - 2) / 2 - 1, 30, 3, c.body_color);
  if (id < 0) return;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, title, 0);
  win_set_flags(id, WIN_NOWRAP);
  progress_window() = id;
}

// A path taken apart: its parent, its last part and the whole again.
struct Analysed {
  char parent[PATH_BUFFER_BYTES] = "";
  char name[PATH_BUFFER_BYTES] = "";
  char full[PATH_BUFFER_BYTES] = "";
  bool directory = false;
  bool link = false;
};

// split_path works in place: parent goes in holding the whole path and comes out as the directory
// alone. If the rejoined path exceeds 79 characters, make_path writes nothing and full stays
// empty.
Analysed analyse(const char* path) {
  Analysed a;
  sjis::copy(a.parent, path, PATH_BUFFER_BYTES - 1);
  a.directory = split_path(a.parent, a.name) == 1;
  make_path(a.full, a.parent, a.name);
  dos::FileInfo info;
  a.link = dos::file_info(a.full, false, &info) == dos::OK && info.link;
  // A link is handled as itself, never as the directory it points to.
  if (a.link) a.directory = false;
  return a;
}

bool fits_entry(const char* name, dos::FindRecord* entry) {
  if (std::strlen(name) >= sizeof entry->name) return false;
  std::strcpy(entry->name, name);
  return true;
}

// "." and ".." name a directory by where one stands, never an entry the
// user picked: a tagged ".." would make a delete take the parent's tree.
bool names_by_position(const char* path) {
  size_t end = std::strlen(path);
  while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/') &&
         !sjis::is_trail_at(path, end - 1))
    --end;
  size_t start = 0;
  for (size_t i = 0; i < end; i += sjis::char_length(path, i, end))
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') start = i + 1;
  std::string_view last(path + start, end - start);
  return last == "." || last == "..";
}

// The directory the program stands in on the path's drive, or one above
// it: deleting or moving it would pull the ground from under the program
// (and a tagged ".." of the filer names just that).
bool holds_current_dir(const Analysed& target) {
  if (target.link || !target.directory || target.full[0] == '\0') return false;
  int drive = target.full[0] - 'A';
  std::string dir;
  if (dos::get_current_dir(drive + 1, &dir) != dos::OK) return false;
  std::string current = std::string(1, target.full[0]) + ":\\" + dir;
  bool inside = false;
  return dos::inside_tree(target.full, current.c_str(), &inside) == dos::OK && inside;
}

// Paths no delete, copy or move takes, with the error shown.
bool refused_source(const char* written, const Analysed& target, bool removes) {
  if (names_by_position(written)) {
    error_box(text::MSG_NOT_PARENT_ENTRY, written);
    return true;
  }
  if (removes && holds_current_dir(target)) {
    error_box(text::MSG_NOT_CURRENT_DIR, target.full);
    return true;
  }
  return false;
}

// A tree copied into itself would never end.
bool refused_into_itself(const Analysed& source, const char* destination) {
  bool inside = false;
  if (dos::inside_tree(source.full, destination, &inside) != dos::OK || !inside) return false;
  error_box(text::MSG_COPY_INTO_ITSELF);
  return true;
}

// Steps 1 to 4 of a copy, for .C and .M alike.
int copy_source(const Analysed& source, const char* destination) {
  if (source.directory) {
    if (refused_into_itself(source, destination)) return -1;
    // Only the destination is passed here; a nonzero result ends the copy before the tree is
    // walked.
    if (int r = copy_file(nullptr, destination, nullptr)) return r;
    return tree_walk(TREE_COPY, source.parent, destination, source.name);
  }
  dos::FindRecord entry;
  if (!fits_entry(source.name, &entry)) return -1;
  return copy_file(source.parent, destination, &entry);
}

// One question for a whole run the user started, before its first delete,
// whatever ran before it; the answer holds across the run's hand-offs.
bool delete_allowed(const char* path) {
  SharedState& s = shared_state();
  if (!(settings().mode_flags & MODE_DELETE_CONFIRM) || (s.run_flags2 & RUN2_DELETE_ASKED))
    return true;
  char detail[PATH_BUFFER_BYTES + 32];
  if (s.tag_run_active && s.tag_count > 1)
    std::snprintf(detail, sizeof detail, text::TEXT_MORE_TAGGED_FORMAT, path, s.tag_count - 1);
  else
    sjis::copy(detail, path, sizeof detail - 1);
  screen_up_for_statement();
  if (confirm_box(text::TITLE_CONFIRM, text::MSG_DELETE_STATEMENT_CONFIRM, detail) != 0)
    return false;
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 | RUN2_DELETE_ASKED);
  return true;
}

// A file that is already gone counts as deleted.
int delete_file(const char* path, bool link) {
  uint16_t e = link ? dos::remove_link(path) : dos::remove(path);
  return e == dos::OK || e == dos::ERR_FILE_NOT_FOUND ? 0 : -1;
}

// An empty directory goes at the first call. Otherwise the walk empties it first, and if that
// leaves anything inside, the second remove_dir fails and the result is -1.
int delete_directory(int mode, const Analysed& target, const char* destination) {
  if (dos::remove_dir(target.full) == dos::OK) return 0;
  if (tree_walk(mode, target.parent, destination, target.name) != 0) return -1;
  return dos::remove_dir(target.full) == dos::OK ? 0 : -1;
}

}  // namespace

int copy_statement(char* line) {
  Arguments a = arguments_of(line, false);
  if (!a.has_first) return -1;
  open_progress_window(text::TITLE_PROGRESS_COPY);
  Analysed source = analyse(a.first);
  if (refused_source(a.first, source, false)) return -1;
  return copy_source(source, a.second);
}

int append_statement(char* line) {
  Arguments a = arguments_of(line, false);
  if (!a.has_first) return -1;
  open_progress_window(text::TITLE_PROGRESS_APPEND);
  Analysed target = analyse(a.first);
  if (target.directory) return -1;
  return append_file(target.full, a.second);
}

int delete_statement(char* line) {
  Arguments a = arguments_of(line, false);
  if (!a.has_first) return -1;
  Analysed target = analyse(a.first);
  if (refused_source(a.first, target, true)) return -1;
  if (!delete_allowed(target.full)) return -1;
  open_progress_window(text::TITLE_PROGRESS_DELETE);
  if (target.directory) return delete_directory(TREE_DELETE, target, nullptr);
  int result = delete_file(target.full, target.link);
  if (result == 0) show_progress("%-13.13s", target.name);
  return result;
}

int move_statement(char* line) {
  Arguments a = arguments_of(line, true);
  if (!a.has_first) return -1;
  open_progress_window(text::TITLE_PROGRESS_MOVE);
  Analysed source = analyse(a.first);
  if (refused_source(a.first, source, true)) return -1;
  char destination[PATH_BUFFER_BYTES] = "";
  make_path(destination, nullptr, a.second);
  if (destination[0] == '\0') return -1;
  if (source.directory && refused_into_itself(source, destination)) return -1;
  if (int r = copy_file(nullptr, destination, nullptr)) return r;
  // Within one host file system a host name that is not taken there is a
  // rename; one that is (under whatever DOS name) goes to the questions.
  char target[PATH_BUFFER_BYTES] = "";
  make_path(target, destination, source.name);
  if (target[0] != '\0' && dos::move_into(source.full, destination) == dos::OK) return 0;
  // Only what arrived whole goes from the source: a tree in one walk, file
  // by file, so that a failure halfway leaves what did not go in place.
  if (source.directory) {
    if (tree_walk(TREE_DELETE_ARRIVED, source.parent, destination, source.name) != 0) return -1;
    return dos::remove_dir(source.full) == dos::OK ? 0 : -1;
  }
  if (int r = copy_source(source, destination)) return r;
  if (!copy_arrived()) return 0;
  // The file of its host name there, the same size and time, and not the
  // source itself; a source gone since has nothing left to delete.
  dos::FileInfo from, to;
  if (dos::file_info(source.full, false, &from) != dos::OK) return 0;
  if (dos::same_host_name(source.full, destination, nullptr, &to) != dos::OK) return -1;
  bool whole = !(from.device == to.device && from.inode == to.inode) && from.link == to.link &&
               from.size == to.size && (from.link || from.mtime_ns == to.mtime_ns);
  return whole ? delete_file(source.full, source.link) : -1;
}

}  // namespace macro
