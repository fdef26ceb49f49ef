/*
 * Keeps the section and item tables of the list and turns an item record into the file name, path
 * or directory that commands work on. Both tables lie in work buffers reached through settings,
 * and their limits read as 0 when a buffer is absent, so loops over them do nothing. A section's
 * views point at runs of consecutive items, and an item points back at its section by index.
 * item_file_name goes from item to section and picks a naming rule by the section's kind; for
 * titled and forum sections it also leaves the stem and board that name_stem and name_board hand
 * out.
 */
#include "shell/list_model.h"

#include <cstdio>
#include <cstring>

#include "common/handoff/paths.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/messages.h"
#include "platform/run_state.h"

namespace {

struct ModelState {
  char name_stem[SECTION_PATH_BYTES] = {};
  int16_t name_board = 0;
  // The record taken last in the open taking run (-1: none yet, or no run):
  // every record before it is in use, so the lowest free one follows it.
  int taking_runs = 0;
  int taken_last = -1;
};

ModelState& model() { return run::state<ModelState>(); }

}  // namespace

char (&name_stem())[SECTION_PATH_BYTES] { return model().name_stem; }
int16_t& name_board() { return model().name_board; }

namespace {

constexpr char SUFFIX_DIGITS[] = "0123456789ab";

void copy_text(char* out, size_t room, const char* text) {
  size_t n = strnlen(text, room - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

bool list_flag() { return (shared_state().run_flags2 & RUN2_LIST_FLAG) != 0; }

bool board_suffix(int family, int board, char suffix[2]) {
  if (family < 1 || family > 3 || board < 0 || board > MAX_BOARD) return false;
  int digit = board % 10;
  int tens = board / 10;
  if (board == 0) {
    digit = 11;
    tens = 1;
  } else if (digit == 0) {
    // Boards 10 and 20 close their ten instead of opening the next: board 20 gives digit 10 and
    // tens 19 / 10 = 1, so family 1 reads FAMILY_CHARS[1] and gets "~a", while board 10 gets "_a".
    digit = 10;
    tens = (board - 1) / 10;
  }
  suffix[0] = FAMILY_CHARS[(family - 1) * 2 + tens];
  suffix[1] = SUFFIX_DIGITS[digit];
  return true;
}

bool decode_board_suffix(char first, char second, int* family, int* board) {
  // strchr would find the terminating NUL for a zero character and give position 6, a family that
  // does not exist, so zero is turned away first.
  const char* at = first ? std::strchr(FAMILY_CHARS, first) : nullptr;
  if (!at) return false;
  int position = static_cast<int>(at - FAMILY_CHARS);
  bool plus_ten = (position % 2) != 0;
  int value = 0;
  if (second >= '1' && second <= '9') {
    value = second - '0';
  } else if (second == 'A' || second == 'a') {
    value = 10;
  } else if ((second == 'B' || second == 'b') && plus_ten) {
    // Board 0 is only ever named with the second character of a family.
    *family = position / 2 + 1;
    *board = 0;
    return true;
  } else {
    return false;
  }
  *family = position / 2 + 1;
  *board = value + (plus_ten ? 10 : 0);
  return true;
}

SectionRec* list_sections() {
  return reinterpret_cast<SectionRec*>(settings().buffers[BUFFER_SECTIONS]);
}
ItemRec* list_items() { return reinterpret_cast<ItemRec*>(settings().buffers[BUFFER_ITEMS]); }
int section_max() { return list_sections() ? settings().smax : 0; }
int item_max() { return list_items() ? settings().imax : 0; }

int section_count() {
  SectionRec* sections = list_sections();
  int n = 0;
  while (n < section_max() && sections[n].kind != SECT_END) ++n;
  return n;
}

SectionRec* section_of(const ItemRec& item) {
  int s = item.section;
  if (s < 0 || s >= section_max()) return nullptr;
  return &list_sections()[s];
}

// Only the outermost run resets the mark, on opening and on closing; an inner run carries on from
// the record the outer one took last.
ItemTakingRun::ItemTakingRun() {
  if (model().taking_runs++ == 0) model().taken_last = -1;
}
ItemTakingRun::~ItemTakingRun() {
  if (--model().taking_runs == 0) model().taken_last = -1;
}

int16_t allocate_item() {
  ItemRec* items = list_items();
  const int n = item_max();
  // Outside a run taken_last is -1 and the search starts at record 0. Inside one, after record 7
  // was taken it starts at 8, so a record freed below that would stay unnoticed until the run
  // ends.
  for (int i = model().taken_last + 1; i < n; ++i) {
    if (!has_flag(items[i], ITEM_USED)) {
      // Assigning the whole word also wipes the old marks, family and board; section and payload
      // are left for the caller to fill.
      items[i].flags = ITEM_USED;
      if (model().taking_runs > 0) model().taken_last = i;
      return static_cast<int16_t>(i);
    }
  }
  return -1;
}

void clear_lists() {
  SectionRec* sections = list_sections();
  for (int s = 0; s < section_max(); ++s) {
    sections[s] = SectionRec{};
    // 0 is a valid item index, so an unbuilt view needs -1.
    for (int v = 0; v < VIEW_COUNT; ++v) sections[s].set_view_first(v, -1);
  }
  ItemRec* items = list_items();
  for (int i = 0; i < item_max(); ++i) items[i] = ItemRec{};
}

void clear_section_marks(int from, int to) {
  if (to == -1 || to > section_max()) to = section_max();
  if (from < 0) from = 0;
  SectionRec* sections = list_sections();
  ItemRec* items = list_items();
  for (int s = from; s < to; ++s) {
    SectionRec& sec = sections[s];
    if (sec.kind == SECT_END) continue;
    sec.flags = static_cast<uint8_t>(sec.flags & ~(SECT_NEW | SECT_PRESENT));
    // Items of the other kinds keep their marks; for those sections only the section's own flags
    // are cleared.
    if (sec.kind != SECT_FORUM) continue;
    for (int v = 0; v < VIEW_COUNT; ++v) {
      int first = sec.view_first(v);
      if (first < 0) continue;
      // The marks are bits 1 to 5, so the used bit, family and board of an item survive. The
      // item_max test keeps a view's count from leading past the table.
      for (int i = first; i < first + sec.view_count(v) && i < item_max(); ++i)
        items[i].flags = static_cast<uint16_t>(items[i].flags & ~ITEM_MARKS);
    }
  }
}

int16_t current_item(int level) {
  const SharedState& st = shared_state();
  int s = st.section_top + st.section_row;
  if (s < 0 || s >= section_max()) return -1;
  int v = level == 0 ? 0 : level - 1;
  if (v < 0 || v >= VIEW_COUNT) return -1;
  int first = list_sections()[s].view_first(v);
  if (first < 0) return -1;
  if (level == 0) return static_cast<int16_t>(first);
  // Level 2 shows view 1: with first 40, item_top 10 and item_row 3 the item is 53.
  return static_cast<int16_t>(first + st.item_top + st.item_row);
}

namespace {

// A file section's item is the list file itself; it has no directory.
void file_section_name(NameForm form, const char* list_dir, const char* path, char* out) {
  if (form == NameForm::Directory)
    out[0] = '\0';
  else if (form == NameForm::FullPath)
    join_path(out, ITEM_NAME_BYTES, list_dir, path);
  else
    copy_text(out, ITEM_NAME_BYTES, path);
}

void directory_item_name(NameForm form, const char* list_dir, const char* path, const ItemRec& item,
                         char* out) {
  char name[DIR_NAME_BYTES];
  copy_text(name, sizeof name, item.payload.dir.name);
  if (form == NameForm::Directory) {
    copy_text(out, ITEM_NAME_BYTES, path);
  } else if (form == NameForm::FullPath) {
    // The placeholder of a vanished file names no file at all.
    char dir[ITEM_NAME_BYTES];
    if (std::strcmp(name, text::TEXT_DELETED_ITEM) == 0 ||
        !join_path(dir, sizeof dir, list_dir, path))
      out[0] = '\0';
    else
      join_path(out, ITEM_NAME_BYTES, dir, name);
  } else {
    copy_text(out, ITEM_NAME_BYTES, name);
  }
}

// The bare name of a titled or forum item's file, and where it lies.
struct LogName {
  char base[ITEM_NAME_BYTES] = {};
  // Whether the file lies in the section's directory rather than the list
  // directory.
  bool in_section_dir = false;
};

// Family 0 names the section's own list file (title or board file). Leaves
// the stem, and a forum item's board, for the $F and $N codes.
LogName log_file_name(const SectionRec& sec, const ItemRec& item, const char* path, int family) {
  LogName name;
  copy_text(name_stem(), sizeof name_stem(), path);
  // Family 0 comes from UseFamily::No or from an item whose family bits are zero. in_section_dir
  // stays false, so the path leads to the list directory.
  if (family == 0) {
    std::snprintf(name.base, sizeof name.base, "%s_", path);
  } else if (sec.kind == SECT_TITLED) {
    copy_text(name.base, sizeof name.base, item.payload.titled.file);
    // The scan looks for the item files in the section's directory, so the
    // path names them there too, with or without list_flag.
    name.in_section_dir = true;
  } else {
    // When the marks show only the third-family log, that log is named: family 1, board 5 turns
    // from "_5" into "%5".
    if (!has_flag(item, ITEM_PRESENT) && has_flag(item, ITEM_ALT)) family = 3;
    name_board() = static_cast<int16_t>(item_board(item));
    char suffix[2];
    if (board_suffix(family, item_board(item), suffix))
      std::snprintf(name.base, sizeof name.base, "%s%c%c", path, suffix[0], suffix[1]);
    name.in_section_dir = list_flag();
  }
  return name;
}

void log_item_name(NameForm form, const char* list_dir, const char* path, const LogName& name,
                   char* out) {
  // Answered before the test for an empty name: the directory is known even when the board has no
  // log name.
  if (form == NameForm::Directory) {
    copy_text(out, ITEM_NAME_BYTES, path);
    return;
  }
  if (name.base[0] == '\0') {
    out[0] = '\0';
    return;
  }
  if (form != NameForm::FullPath) {
    copy_text(out, ITEM_NAME_BYTES, name.base);
    return;
  }
  char dir[ITEM_NAME_BYTES];
  if (!name.in_section_dir)
    copy_text(dir, sizeof dir, list_dir);
  else if (!join_path(dir, sizeof dir, list_dir, path)) {
    out[0] = '\0';
    return;
  }
  join_path(out, ITEM_NAME_BYTES, dir, name.base);
}

}  // namespace

void item_file_name(NameForm form, int index, char* out, UseFamily use_family) {
  // Cleared first, so that an item without a stem or board does not leave those of an earlier call
  // behind.
  name_stem()[0] = '\0';
  name_board() = 0;
  const SectionRec* sec =
      index >= 0 && index < item_max() ? section_of(list_items()[index]) : nullptr;
  if (!sec) {
    out[0] = '\0';
    return;
  }
  const ItemRec& item = list_items()[index];
  const char* list_dir = shared_state().list_dir;
  char path[SECTION_PATH_BYTES];
  copy_text(path, sizeof path, sec->path);
  switch (sec->kind) {
    case SECT_FILE:
      file_section_name(form, list_dir, path, out);
      return;
    case SECT_DIR:
      directory_item_name(form, list_dir, path, item, out);
      return;
    case SECT_TITLED:
    case SECT_FORUM: {
      int family = use_family == UseFamily::Yes ? item_family(item) : 0;
      log_item_name(form, list_dir, path, log_file_name(*sec, item, path, family), out);
      return;
    }
    // out is not touched here, so a caller that may meet a rule has to fill it beforehand.
    default:
      return;
  }
}
