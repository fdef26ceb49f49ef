/*
 * Carries out the macro statements that talk to the user, append to files, queue keys, change the
 * directory, test an exit code or hand a text to the command layer. The fields they work on are
 * pointers into the statement line itself, so they last only as long as that line. What a
 * statement leaves for later ones goes through shared storage: a menu's answer into the variable
 * table, queued keys into the KeyMacroBuffer. The menu also moves macro_pos, because its entries
 * are lines of the same body.
 */
#include "common/macro/statements.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/command/expand.h"
#include "common/macro/macro_support.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/line_reader.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/colours.h"
#include "common/ui/dialogs.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"

namespace macro {
namespace {

constexpr int MENU_ENTRIES_MAX = 32;
constexpr int MENU_VALUE_CHARS = 63;
constexpr int MENU_WIDTH_MAX = 76;
// The reader's buffer has 256 words: the header in word 0, up to 254 codes, and a 0 that ends the
// playback, in word 255 at the latest.
constexpr int KEY_QUEUE_MAX = 254;
constexpr size_t CHANGE_DIR_CHARS = 80;

const char* end_of(const char* text) { return text + std::strlen(text); }

// The first argument of a dot statement: the word after ".X" and its blanks.
char* first_argument(char* line) { return next_word(line, end_of(line)); }

bool present(const char* field) { return field != nullptr && *field != '\0'; }

void trim_trailing_blanks(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t') && !sjis::is_trail_at(text, n - 1))
    text[--n] = '\0';
}

}  // namespace

// One word is the text under the default title; two are title and text. With the screen down and
// no W as third word, the text goes to the plain console, so a macro can report without putting
// the screen up.
int message_statement(char* line) {
  const char* end = end_of(line);
  char* words[3] = {};
  char* p = line;
  for (char*& word : words) {
    p = next_word(p, end);
    if (!present(p)) break;
    word = p;
  }
  const char* title = words[1] ? words[0] : text::TITLE_MESSAGE.c_str();
  const char* text = words[1] ? words[1] : (words[0] ? words[0] : "");
  bool window = words[2] && (words[2][0] == 'W' || words[2][0] == 'w');
  if (!screen_is_up(1) && !window) {
    console::printf("%s\n", text);
    keyboard::console_wait_key();
    return 0;
  }
  screen_up_for_statement();
  int id = msg_box(title, text);
  // A 0 here means that a break came before a key, and it ends the run. The wait takes place even
  // if no window could be opened.
  uint16_t key = wait_command_key(FILTER_NONE);
  if (id >= 0) win_close(id);
  return key == 0 ? -1 : 0;
}

// Without a comma the single field is the text and the title is the default one. Any answer but 0
// from the box ends the run.
int question_statement(char* line) {
  char* title = first_argument(line);
  if (title == nullptr) title = line + std::strlen(line);
  char* text = next_comma_field(title, end_of(title));
  if (text == nullptr) {
    text = title;
    title = const_cast<char*>(text::TITLE_SELECT.c_str());
  }
  screen_up_for_statement();
  return confirm_box(title, text) == 0 ? 0 : -1;
}

int select_statement(char* line) {
  const char* end = end_of(line);
  char* title = first_argument(line);
  if (!present(title) || *title == ',') return -1;
  char* count_field = next_comma_field(title, end);
  char* width_field = count_field ? next_comma_field(count_field, end) : nullptr;
  char* variable = width_field ? next_comma_field(width_field, end) : nullptr;
  int count = count_field ? std::atoi(count_field) : 0;
  int width = width_field ? std::atoi(width_field) : 0;
  if (count < 0) count = 0;
  if (width < 1) width = 1;
  // At the limit of 76 the window is 78 columns wide with its frame and starts at column 40 - 39 =
  // 1.
  if (width > MENU_WIDTH_MAX) width = MENU_WIDTH_MAX;

  // The entry lines are the menu's whatever happens to it.
  char labels[MENU_ENTRIES_MAX][CONFIG_LINE_BYTES];
  char values[MENU_ENTRIES_MAX][MENU_VALUE_CHARS + 1];
  SharedState& s = shared_state();
  int entries = 0;
  for (int i = 0; i < count; ++i) {
    char entry[CONFIG_LINE_BYTES];
    uint16_t next = body_line(s.macro_pos, entry);
    // An unmoved offset means the end of the body, so a count larger than the lines left stops
    // here.
    if (next == s.macro_pos) break;
    s.macro_pos = next;
    // Entries past the 32nd are still read, or the run would go on with them as statements.
    if (entries == MENU_ENTRIES_MAX) continue;
    char* label = skip_blanks(entry);
    char* value = std::strchr(label, ',');
    if (value != nullptr) *value++ = '\0';
    std::strcpy(labels[entries], label);
    // The value is what the variable receives, not the label; an entry without a comma gives an
    // empty one.
    sjis::copy(values[entries], value ? skip_blanks(value) : "", MENU_VALUE_CHARS);
    ++entries;
  }

  screen_up_for_statement();
  const ColorEntry& c = ui_colour_table()[CHOICE_ENTRY];
  // Above the middle of the screen, moved down where that would put its top
  // off the screen; a menu taller than the screen is cut at the bottom.
  int height = entries + 2;
  int id = win_open(40 - (width + 2) / 2, win_fit_line((screen_lines() - 2) / 2 - entries, height),
                    width + 2, height, c.body_color);
  if (id < 0) return -1;
  win_decorate(id, c.frame_style, c.frame_color, c.title_color, title, 0);
  win_set_flags(id, WIN_NOWRAP);
  for (int i = 0; i < entries; ++i) {
    win_goto(id, 1, i + 1);
    win_printf(id, "%-*.*s", width, width, labels[i]);
  }
  int chosen = choose_row(id, 0, entries - 1, width, c.body_color, c.select_color, FILTER_MENU);
  win_close(id);
  // ESC, a break and RETURN in a menu without entries all arrive as -1 and end the run.
  if (chosen < 0) return -1;
  int slot = variable_index(variable);
  set_variable(slot < 0 ? SLOT_DOLLAR_0 : slot, values[chosen]);
  return 0;
}

int write_statement(char* line) {
  const char* end = end_of(line);
  char* name = first_argument(line);
  if (!present(name) || *name == ',') return -1;
  char* text = next_comma_field(name, end);
  char* line_end = text ? next_comma_field(text, end) : nullptr;
  int handle = -1;
  uint16_t error = dos::open(name, dos::OPEN_WRITE | dos::OPEN_TEXT, &handle);
  // Only a missing file is created; any other open error ends the run. An existing file keeps its
  // contents, as the seek below makes the write append.
  if (error == dos::ERR_FILE_NOT_FOUND) error = dos::create_text(name, &handle);
  if (error != dos::OK) return -1;
  uint64_t at = 0;
  dos::seek(handle, 0, dos::SeekFrom::End, &at);
  size_t done = 0;
  if (text != nullptr) {
    const char* written = operand_text(text);
    dos::write(handle, written, std::strlen(written), &done);
  }
  // Text mode makes the LF a CR LF.
  if (line_end && (line_end[0] == 'Y' || line_end[0] == 'y')) dos::write(handle, "\n", 1, &done);
  dos::close(handle);
  return 0;
}

int key_statement(char* line) {
  KeyMacroBuffer* queue = key_macro_buffer();
  if (queue == nullptr) return 0;
  const char* end = end_of(line);
  int stored = 0;
  for (char* spec = first_argument(line); present(spec) && stored < KEY_QUEUE_MAX;) {
    // The next field is found first: this cuts the line at the comma, so that the trimming works
    // on the end of this specification and not on the end of the line.
    char* next = next_comma_field(spec, end);
    trim_trailing_blanks(spec);
    KeyCode code = 0;
    // A specification that is not valid takes up no word, so the codes stay without gaps.
    if (services().parse_key_spec && services().parse_key_spec(spec, &code) == 0)
      queue->words[1 + stored++] = code;
    spec = next;
  }
  queue->words[1 + stored] = 0;
  // The low byte 0 makes the reader begin at word 1. Two valid keys fill words 1 and 2, with the 0
  // in word 3. Keys still queued from an earlier statement are replaced.
  queue->words[0] = KEY_MACRO_PLAYING_HEADER;
  return 0;
}

// "D:\DIR" selects drive 3 and then changes to "\DIR"; "D:" alone only selects the drive. The run
// goes on whatever the outcome.
int change_dir_statement(char* line) {
  char* path = first_argument(line);
  if (!present(path)) return 0;
  char dir[CHANGE_DIR_CHARS + 1];
  sjis::copy(dir, path, CHANGE_DIR_CHARS);
  sjis::upper_in_place(dir);
  const char* rest = dir;
  if (dir[0] >= 'A' && dir[0] <= 'Z' && dir[1] == ':') {
    // A drive that does not exist leaves the current one.
    dos::set_drive(dir[0] - 'A');
    rest = dir + 2;
  }
  if (*rest != '\0') dos::change_dir(rest);
  return 0;
}

// The run ends when the last exit code equals n. A missing number, or one with anything but
// digits, tests nothing and the run goes on.
int exit_code_statement(char* line) {
  char* number = first_argument(line);
  if (!present(number)) return 0;
  for (const char* d = number; *d != '\0'; ++d)
    if (*d < '0' || *d > '9') return 0;
  return std::atoi(number) == last_exit_code() ? -1 : 0;
}

int editor_statement(char* line) {
  char* word = first_argument(line);
  char command[TOOL_COMMAND_BYTES + 1 + CONFIG_LINE_BYTES];
  std::snprintf(command, sizeof command, "%s %s", settings().editor_command, word ? word : "");
  expand_command(command, -1);
  return 0;
}

int run_variable_statement(char* line) {
  const char* text = variable_text(first_argument(line));
  if (text == nullptr) return -1;
  char command[VARIABLE_BYTES];
  // The command gets its own copy, since a macro call clears $1-$9 and the slot could change under
  // it.
  std::memcpy(command, text, VARIABLE_BYTES);
  expand_command(command, -1);
  return 0;
}

}  // namespace macro
