#include "filer/directory.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/command/command_hooks.h"
#include "common/handoff/execute.h"
#include "common/handoff/paths.h"
#include "common/startup/startup.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/dialogs.h"
#include "filer/sort.h"
#include "platform/dos.h"
#include "platform/run_state.h"

static_assert(sizeof(DirEntry) == DIRECTORY_RECORD_BYTES);
static_assert(sizeof(DirEntry) == sizeof(dos::FindRecord));
static_assert(MAX_ENTRIES <= DIRECTORY_RECORDS - 2);

namespace {

constexpr int FORM_PATH = 1;
constexpr int FORM_NAME = 0;
constexpr size_t NAME_BYTES = 12;
constexpr uint32_t CLAMPED_SIZE = 0xFFFFFFFFu;

struct DirectoryReads {
  // Whether the last read left entries out.
  bool cut = false;
  // Without a work buffer (before the start-up allocates one) the path
  // lives here, so that callers always have 81 bytes to read and write.
  char spare_path[DIRECTORY_PATH_BYTES] = {};
  // The files of a read, which follow its directories into the table.
  DirEntry files[MAX_ENTRIES];
};

DirectoryReads& reads() { return run::state<DirectoryReads>(); }

SharedState& st() { return shared_state(); }

bool valid_entry(int index) { return index >= 0 && index < entry_count(); }

size_t name_length(const DirEntry& e) { return strnlen(e.name, NAME_BYTES); }

bool is_directory(const DirEntry& e) { return (e.attribute & dos::ATTR_DIRECTORY) != 0; }

// The parent entry: a command started on it would act on the directory
// above, which the user did not point at.
bool is_parent(const DirEntry& e) {
  return name_length(e) == 2 && e.name[0] == '.' && e.name[1] == '.';
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Makes the drive and directory of an "A:\PATH" current. The directory
// goes first: a drive that is not ready is then reported once, and one that
// fails leaves the current drive alone.
// entered: the directory is current on its drive already.
uint16_t change_to(const char* path, bool entered = false) {
  char letter = upper(path[0]);
  if (letter < 'A' || letter > 'Z' || path[1] != ':') return dos::ERR_PATH_NOT_FOUND;
  if (!entered) {
    if (uint16_t e = dos::change_dir(path)) return e;
  }
  // On the current drive the change took the host's directory there too.
  if (dos::get_drive() == letter - 'A') return dos::OK;
  return dos::set_drive(letter - 'A');
}

// The entry's DOS name now (name: NAME_BYTES + 1), found by the host name
// it was read with: an alias is renumbered when a name before it goes, and
// the old one may name another file by then. The record takes the new name,
// so the table shows it too. False when that file is gone.
bool current_entry_name(int index, char* name) {
  DirEntry& e = dir_entries()[index];
  std::string now;
  uint16_t got =
      dos::current_name(filer_path(), reinterpret_cast<const dos::FindRecord*>(&e), &now);
  if (got == dos::ERR_FILE_NOT_FOUND) return false;
  if (got == dos::OK && !now.empty() && now.size() <= NAME_BYTES) {
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, now.data(), now.size());
  }
  std::memset(name, 0, NAME_BYTES + 1);
  std::memcpy(name, e.name, name_length(e));
  return true;
}

// A tagged entry whose file is gone is no longer tagged: nothing may run on
// it, and least of all on a file that has its old name now.
void drop_gone_tag(int index) {
  SharedState& s = st();
  DirEntry* table = dir_entries();
  table[index].tag = 0;
  if (s.tag_run_active && s.tag_count > 0) {
    s.tag_count = static_cast<uint16_t>(s.tag_count - 1);
    return;
  }
  int tagged = 0;
  for (int i = 0, n = entry_count(); i < n; ++i) tagged += table[i].tag == 1 ? 1 : 0;
  s.tag_count = static_cast<uint16_t>(std::min<int>(s.tag_count, tagged));
}

void text_of(int form, const char* name, char* out) {
  // A path that does not fit stays empty: cut short it would name another
  // file.
  if (form == FORM_PATH)
    join_path(out, PATH_BUFFER_BYTES, filer_path(), name);
  else
    std::strcpy(out, name);
}

// --- The command layer's hooks ---------------------------------------------

bool entry_runnable(int index) { return valid_entry(index) && !is_parent(dir_entries()[index]); }

bool entry_tagged(int index) { return valid_entry(index) && dir_entries()[index].tag == 1; }

// The temporary mark of the entry a command was started on: the count is
// not touched.
void set_entry_tag(int index, bool on) {
  if (valid_entry(index)) dir_entries()[index].tag = on ? 1 : 0;
}

void step_past_tagged() {
  SharedState& s = st();
  int i = s.tag_scan;
  if (valid_entry(i) && dir_entries()[i].tag == 1) {
    dir_entries()[i].tag = 0;
    s.tag_scan = static_cast<uint16_t>(i + 1);
  }
  // The command may have changed the directory.
  s.view_flags = static_cast<uint16_t>(s.view_flags | VIEW_REFRESH);
}

// KYRA: the filer's view goes back to its first state, untagged, and the
// log browser takes over. Without the launcher it comes back here, to the
// directory it left, read again.
void start_the_log_browser() {
  // Without a program to go to, KYRA would do nothing, and say nothing.
  if (!log_browser_reachable()) {
    error_box(text::MSG_NO_LOG_BROWSER);
    return;
  }
  SharedState& s = st();
  clear_all_entry_tags();
  start_view_afresh(0);
  s.tag_count = 0;
  char left[DIRECTORY_PATH_BYTES];
  std::memcpy(left, filer_path(), sizeof left);
  filer_path()[0] = '\0';
  switch_to_log_browser();
  set_filer_path(left);
  s.view_flags = static_cast<uint16_t>(s.view_flags | VIEW_REFRESH);
}

// $.: the directory of the next tagged entry, which takes effect when that
// entry is a directory.
bool enter_entry_directory() {
  char work[PATH_BUFFER_BYTES] = "";
  if (!next_tagged_entry(FORM_PATH, work)) return false;
  if (work[0] != '\0') change_to(work);
  return true;
}

const TagCodes FILER_CODES = {.hash_form = FORM_NAME, .enter_directory = enter_entry_directory};

const CommandHooks FILER_HOOKS = {
    .expand_code = expand_entry_code,
    .next_tagged_name = next_tagged_entry,
    .item_runnable = entry_runnable,
    .item_tagged = entry_tagged,
    .set_item_tag = set_entry_tag,
    .step_past_tagged = step_past_tagged,
    .builtin_word = start_the_log_browser,
    .clear_all_tags = clear_all_entry_tags,
};

}  // namespace

DirEntry* dir_entries() {
  DirectoryBuffer* buffer = directory_buffer();
  return buffer ? reinterpret_cast<DirEntry*>(buffer->records[1]) : nullptr;
}

int entry_count() {
  if (dir_entries() == nullptr) return 0;
  int records = st().item_row;
  // A count restored from elsewhere never reaches past the table.
  return records <= 1 ? 0 : std::min(records - 1, MAX_ENTRIES);
}

char* filer_path() {
  DirectoryBuffer* buffer = directory_buffer();
  char* path = buffer ? buffer->path : reads().spare_path;
  path[DIRECTORY_PATH_BYTES - 1] = '\0';
  return path;
}

namespace {

int read_directory_of_path(bool entered) {
  SharedState& s = st();
  reads().cut = false;
  s.item_row = 0;
  s.tag_count = 0;
  if (dir_entries() == nullptr) return -1;
  uint16_t changed = change_to(filer_path(), entered);
  if (changed != dos::OK) {
    // A drive that is not ready has been reported; reading on would only
    // report it again.
    if (changed == dos::ERR_FAIL_ON_INT24) return -1;
    // The entries must lie in the directory the path names, or a command
    // on them would reach another file: the path becomes the directory the
    // table is read from.
    char current[dos::MAX_PATH_BYTES + 4] = "";
    current_drive_and_dir(current, sizeof current);
    if (!set_filer_path(current)) return -1;
  }
  read_entries("*.*");
  sort_entries(dir_entries(), entry_count());
  return entry_count() > 0 ? 0 : -1;
}

}  // namespace

int read_directory() { return read_directory_of_path(false); }

int read_entered_directory() { return read_directory_of_path(true); }

// One search for directories and files alike, so that every entry of the
// directory is looked at once, not once per kind: the directories (neither
// hidden nor system, ".." included) go into the table as they come, the
// files (plain, read-only and hidden; no system file) wait and follow them.
// A table that fills up still takes every directory before any file.
void read_entries(const char* pattern) {
  DirEntry* table = dir_entries();
  if (table == nullptr) return;
  char search[dos::MAX_PATH_BYTES + 1];
  if (!join_path(search, sizeof search, filer_path(), pattern)) return;
  DirectoryReads& r = reads();
  DirEntry* files = r.files;
  int directories = 0;
  int file_count = 0;
  constexpr uint8_t MASK =
      dos::ATTR_DIRECTORY | dos::ATTR_READONLY | dos::ATTR_HIDDEN | dos::ATTR_ARCHIVE;
  dos::FindRecord found;
  for (uint16_t e = dos::find_first(search, MASK, &found); e == dos::OK;
       e = dos::find_next(&found)) {
    size_t length = strnlen(found.name, NAME_BYTES);
    // An empty name would stand for the directory itself.
    if (length == 0 || std::strcmp(found.name, ".") == 0) continue;
    bool directory = (found.attribute & dos::ATTR_DIRECTORY) != 0;
    if (directory && (found.attribute & dos::ATTR_HIDDEN)) continue;
    if (directories >= MAX_ENTRIES || (!directory && directories + file_count >= MAX_ENTRIES)) {
      r.cut = true;
      if (directories >= MAX_ENTRIES) break;
      continue;
    }
    DirEntry& entry = directory ? table[directories++] : files[file_count++];
    std::memcpy(static_cast<void*>(&entry), &found, sizeof entry);
    entry.tag = 0;
    std::memset(entry.name, 0, sizeof entry.name);
    std::memcpy(entry.name, found.name, length);
  }
  // Directories found after the table filled up push the last files out.
  if (directories + file_count > MAX_ENTRIES) {
    r.cut = true;
    file_count = MAX_ENTRIES - directories;
  }
  std::memcpy(static_cast<void*>(table + directories), files,
              sizeof(DirEntry) * static_cast<size_t>(file_count));
  int n = directories + file_count;
  st().item_row = static_cast<int16_t>(n > 0 ? n + 1 : 0);
}

bool directory_was_cut() { return reads().cut; }

void toggle_all_entry_tags() {
  SharedState& s = st();
  DirEntry* table = dir_entries();
  int n = entry_count();
  if (s.tag_count != 0) {
    s.tag_count = 0;
    for (int i = 0; i < n; ++i) table[i].tag = 0;
    return;
  }
  int tagged = 0;
  for (int i = 0; i < n; ++i) {
    bool file = !is_directory(table[i]);
    table[i].tag = file ? 1 : 0;
    tagged += file ? 1 : 0;
  }
  s.tag_count = static_cast<uint16_t>(tagged);
}

void clear_all_entry_tags() {
  st().tag_count = 1;
  toggle_all_entry_tags();
}

int next_tagged_entry(int form, char* out) {
  SharedState& s = st();
  DirEntry* table = dir_entries();
  int n = entry_count();
  for (int pass = 0; pass < 2; ++pass) {
    while (s.tag_scan < n) {
      if (table[s.tag_scan].tag == 1) {
        char name[NAME_BYTES + 1];
        if (current_entry_name(s.tag_scan, name)) {
          out[0] = '\0';
          text_of(form, name, out);
          return 1;
        }
        drop_gone_tag(s.tag_scan);
      }
      s.tag_scan = static_cast<uint16_t>(s.tag_scan + 1);
    }
    // One search from the start, so that a count that disagrees with the
    // tags cannot make the search go round for ever.
    if (pass != 0 || !s.tag_run_active || s.tag_count == 0) break;
    s.tag_scan = 0;
  }
  return 0;
}

void entry_text(int form, int index, char* out) {
  out[0] = '\0';
  if (!valid_entry(index)) return;
  char name[NAME_BYTES + 1];
  if (current_entry_name(index, name)) text_of(form, name, out);
}

char* expand_entry_code(char* out, size_t room, const char* code, int entry) {
  return expand_tag_code(FILER_HOOKS, FILER_CODES, out, room, code, entry);
}

namespace {

// The size of entry index of the table: the record's, or for a file of
// 4 GiB and more the file's own.
uint64_t size_in_table(const DirEntry& e, int index) {
  uint32_t size = e.size;
  if (size != CLAMPED_SIZE || is_directory(e)) return size;
  // The record holds 32 bits; the file itself knows how big it is.
  char path[PATH_BUFFER_BYTES];
  entry_text(FORM_PATH, index, path);
  dos::FileInfo info;
  if (path[0] != '\0' && dos::file_info(path, true, &info) == dos::OK) return info.size;
  return size;
}

}  // namespace

uint64_t entry_size(int index) {
  if (!valid_entry(index)) return 0;
  return size_in_table(dir_entries()[index], index);
}

uint64_t listed_bytes() {
  const DirEntry* table = dir_entries();
  uint64_t total = 0;
  for (int i = 0, n = entry_count(); i < n; ++i) total += size_in_table(table[i], i);
  return total;
}

uint64_t tagged_bytes() {
  const DirEntry* table = dir_entries();
  uint64_t total = 0;
  for (int i = 0, n = entry_count(); i < n; ++i)
    if (table[i].tag == 1) total += size_in_table(table[i], i);
  return total;
}

const CommandHooks& filer_command_hooks() { return FILER_HOOKS; }
