#include "shell/item_codes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/command/command_hooks.h"
#include "common/handoff/execute.h"
#include "common/handoff/paths.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/window.h"
#include "platform/dos.h"
#include "shell/list_model.h"
#include "shell/list_screen.h"
#include "shell/main_loop.h"

namespace {

constexpr int FORM_NAME = 2;
constexpr int FORM_PATH = 1;
constexpr int FORM_DIRECTORY = 3;

SharedState& st() { return shared_state(); }

bool valid_item(int item) { return list_items() != nullptr && item >= 0 && item < item_max(); }

// Makes a directory of the form "A:\PATH" current: its drive from the first
// letter, its path from the third character.
void change_to(const char* dir) {
  char letter = dir[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z' || dir[1] != ':') return;
  dos::set_drive(letter - 'A');
  dos::change_dir(dir[2] != '\0' ? dir + 2 : "\\");
}

// The codes $. and $<: the directory of the next tagged item becomes
// current. That is the directory its file lies in, which is the section's
// directory joined to the list directory except for a forum of a list that
// keeps its logs in the list directory itself, whose section directory does
// not exist. False when no item is tagged (nothing changes).
bool enter_item_directory() {
  char section_dir[ITEM_NAME_BYTES] = "";
  if (!next_tagged_name(FORM_DIRECTORY, section_dir)) return false;
  char full[ITEM_NAME_BYTES] = "";
  char name[ITEM_NAME_BYTES] = "";
  next_tagged_name(FORM_PATH, full);
  next_tagged_name(FORM_NAME, name);
  size_t full_length = std::strlen(full);
  size_t name_length = std::strlen(name);
  char target[ITEM_NAME_BYTES] = "";
  if (name_length > 0 && full_length > name_length && full[full_length - name_length - 1] == '\\' &&
      std::strcmp(full + full_length - name_length, name) == 0 &&
      !sjis::is_trail_at(full, full_length - name_length - 1)) {
    std::memcpy(target, full, full_length - name_length - 1);
    target[full_length - name_length - 1] = '\0';
  } else {
    join_path(target, sizeof target, st().list_dir, section_dir);
  }
  change_to(target);
  return true;
}

// --- The command layer's hooks ---------------------------------------------

bool item_runnable(int item) {
  if (!valid_item(item)) return false;
  const ItemRec& it = list_items()[item];
  return has_flag(it, ITEM_PRESENT) || has_flag(it, ITEM_ALT);
}

bool item_tagged(int item) { return valid_item(item) && has_flag(list_items()[item], ITEM_TAGGED); }

void set_item_tag(int item, bool on) {
  if (valid_item(item)) set_flag(list_items()[item], ITEM_TAGGED, on);
}

void step_past_tagged() {
  SharedState& s = st();
  int i = s.tag_scan;
  if (!valid_item(i) || !has_flag(list_items()[i], ITEM_USED)) return;
  set_flag(list_items()[i], ITEM_TAGGED, false);
  s.tag_scan = static_cast<uint16_t>(i + 1);
}

void make_list_dir_current() { change_to(st().list_dir); }

// A toggle from a non-zero count untags every item and leaves the count at 0.
void clear_all_tags() {
  st().tag_count = 1;
  toggle_all_tags(0, section_max());
}

// KYRA: the list comes back in its first state, untagged, and the filer
// takes over.
void start_the_filer() {
  start_view_afresh(VIEW_LIST_LEVEL_MASK | VIEW_BTYPE_MASK);
  SharedState& s = st();
  s.run_flags = static_cast<uint8_t>(s.run_flags & ~RUN_PAUSE_AFTER);
  clear_all_tags();
  switch_to_filer();
}

// After a run in this process the list shows what the run left (tags taken,
// or the first state after the filer), as it would after a restart; and the
// list directory is current again, as the restart makes it.
void run_ended() {
  make_list_dir_current();
  if (list_window() < 0) return;
  SharedState& s = st();
  s.view_flags = static_cast<uint16_t>(s.view_flags | VIEW_REFRESH);
  ScreenBatch batch;
  redraw_list();
  paint_cursor(Cursor::On, Pane::Sections, current_section(), 0);
  if (list_level(s) != 0) paint_cursor(Cursor::On, Pane::Items, 0, s.item_top + s.item_row);
}

const CommandHooks SHELL_HOOKS = {
    .expand_code = expand_item_code,
    .next_tagged_name = next_tagged_name,
    .item_runnable = item_runnable,
    .item_tagged = item_tagged,
    .set_item_tag = set_item_tag,
    .step_past_tagged = step_past_tagged,
    .builtin_word = start_the_filer,
    .clear_all_tags = clear_all_tags,
    .run_ended = run_ended,
};

// A directory item's DOS name now, found by the host name it was read
// with: an alias is numbered anew when a name before it goes, and the old
// one may name another file by then. The item takes the new name, so the
// list shows it too. False when that file is gone.
bool follow_host_name(int index) {
  ItemRec& item = list_items()[index];
  const SectionRec* sec = section_of(item);
  if (sec == nullptr || sec->kind != SECT_DIR) return true;
  dos::FindRecord found;
  std::memcpy(found.reserved + dos::FIND_IDENTITY_AT, item.payload.dir.host_identity,
              HOST_IDENTITY_BYTES);
  sjis::copy(found.name, item.payload.dir.name, sizeof found.name - 1);
  char dir[ITEM_NAME_BYTES];
  item_file_name(NameForm::Directory, index, dir, UseFamily::No);
  char full[ITEM_NAME_BYTES];
  if (!join_path(full, sizeof full, st().list_dir, dir)) return true;
  std::string now;
  uint16_t got = dos::current_name(full, &found, &now);
  if (got == dos::ERR_FILE_NOT_FOUND) return false;
  if (got == dos::OK && !now.empty() && now.size() < sizeof found.name) {
    std::memset(item.payload.dir.name, 0, DIR_NAME_BYTES);
    std::memcpy(item.payload.dir.name, now.data(), now.size());
  }
  return true;
}

// A tagged item whose file is gone is no longer tagged: nothing may run on
// it, and least of all on a file that has its old name now.
void drop_gone_tag(int index) {
  SharedState& s = st();
  ItemRec& item = list_items()[index];
  set_flag(item, ITEM_TAGGED, false);
  set_flag(item, ITEM_PRESENT | ITEM_NEW, false);
  if (s.tag_count > 0) s.tag_count = static_cast<uint16_t>(s.tag_count - 1);
}

}  // namespace

int next_tagged_name(int form, char* out) {
  SharedState& s = st();
  ItemRec* items = list_items();
  if (items == nullptr) return 0;
  for (int pass = 0; pass < 2; ++pass) {
    while (s.tag_scan < item_max() && has_flag(items[s.tag_scan], ITEM_USED)) {
      if (has_flag(items[s.tag_scan], ITEM_TAGGED)) {
        if (!follow_host_name(s.tag_scan)) {
          drop_gone_tag(s.tag_scan);
          continue;
        }
        item_file_name(form, s.tag_scan, out, 1);
        return 1;
      }
      s.tag_scan = static_cast<uint16_t>(s.tag_scan + 1);
    }
    // One wrap-around, so that a count that disagrees with the tags cannot
    // make the search go round for ever.
    if (pass != 0 || !s.tag_run_active || s.tag_count == 0) break;
    s.tag_scan = 0;
  }
  return 0;
}

namespace {

// $F and $N: the stem and the board number of the next tagged item, which
// building its name leaves behind.
char* own_code(char c, char* out, size_t room) {
  if (c != 'F' && c != 'f' && c != 'N' && c != 'n') return nullptr;
  char work[ITEM_NAME_BYTES] = "";
  if (!next_tagged_name(FORM_NAME, work)) return out;
  if (c == 'F' || c == 'f') return put_code_text(out, room, name_stem());
  if (name_board() == 0) return out;
  char number[8];
  std::snprintf(number, sizeof number, "%d", name_board());
  return put_code_text(out, room, number);
}

const TagCodes SHELL_CODES = {
    .hash_form = FORM_DIRECTORY,
    .enter_directory = enter_item_directory,
    .name_enters_directory = true,
    .own_code = own_code,
};

}  // namespace

char* expand_item_code(char* out, size_t room, const char* code, int item) {
  return expand_tag_code(SHELL_HOOKS, SHELL_CODES, out, room, code, item);
}

const CommandHooks& shell_command_hooks() { return SHELL_HOOKS; }
