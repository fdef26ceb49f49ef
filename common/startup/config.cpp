#include "common/startup/config.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "common/startup/key_notation.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/line_reader.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/colours.h"
#include "common/ui/fkey_labels.h"
#include "common/ui/keyboard.h"
#include "platform/console.h"
#include "platform/environment.h"

// The order must match ConfigSection, because header takes the index plus one as the section
// number.
const char* const CONFIG_SECTION_NAMES[CONFIG_SECTIONS] = {
    "MSG",     "MODE", "TOOL", "LIST", "BROWSE1", "BROWSE2", "BROWSE3",
    "BROWSE4", "FUNC", "GRPH", "KEY",  "COLOR",   "MCR"};

namespace {

constexpr char CTRL_Z = 0x1A;
constexpr int COLOR_LINES = UI_COLOUR_ENTRIES;  // entries 0-2 in Settings, 3-8 in the UI table
constexpr int COLOR_FIELDS = 6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// First byte at or after p that is one of the stop bytes (or the NUL),
// stepping over two-byte characters whole.
char* find_any(char* p, const char* stops) {
  // Stepping by whole characters matters for "]", which can also be the second byte of a Shift JIS
  // character. strnlen keeps a lead byte at the very end from taking the NUL as its partner.
  while (*p != '\0' && std::strchr(stops, *p) == nullptr)
    p += sjis::char_length(p, 0, strnlen(p, 2));
  // Without a match this points at the NUL, so callers may write a NUL through it unconditionally.
  return p;
}

// Leading decimal digits; large values stay at the largest 32-bit value.
uint32_t decimal(const char* p) {
  // 64 bits hold the largest clamped value times ten plus a digit, so the clamp sees the overflow:
  // "4294967296" gives 4294967295. Text without leading digits gives 0.
  uint64_t value = 0;
  for (; is_digit(*p); ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > UINT32_MAX) value = UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

// Clamps to 32767 before narrowing, so that 40000 does not turn negative.
int16_t table_count(const char* value) {
  uint32_t n = decimal(value);
  return static_cast<int16_t>(n > INT16_MAX ? INT16_MAX : n);
}

// The last four characters decide the result: "12345" gives 0x2345. A character that is no hex
// digit still takes up a place as 0, so "1G2" gives 0x102.
uint16_t hexadecimal(const char* p) {
  unsigned value = 0;
  for (; *p != '\0'; ++p) {
    value <<= 4;
    char c = *p;
    if (is_digit(c)) value += static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') value += static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') value += static_cast<unsigned>(c - 'a' + 10);
    value &= 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

class Reader {
 public:
  int run();

 private:
  void report_not_found() const;
  int header(char* line);
  int setting(char* text);
  int key_value(char* text);
  int func_line(char* text);
  int grph_line(char* text);
  int key_line(char* text);
  int color_line(char* text);
  void bind_key(int slot, int word, const char* spec);

  SharedState& state_ = shared_state();
  Settings& settings_ = settings();
  LineReader in_;
  int section_ = SECTION_NONE;
  int line_number_ = 0;
  int color_lines_ = 0;
  // The last SMAX or IMAX line that set aside MENU lines read before it.
  int menu_reset_line_ = 0;
  std::string menu_reset_text_;
};

int Reader::run() {
  if (in_.open_text(state_.cfg_path) != 0) {
    report_not_found();
    return -1;
  }
  settings_ = Settings{};
  key_lock_state().fkey_lock_mode = false;
  for (int slot = 1; slot <= FKEY_SLOTS; ++slot) fkey_label_set(slot, nullptr);

  char line[CONFIG_LINE_BYTES];
  while (in_.read_line(line, sizeof line) > 0) {
    ++line_number_;
    if (line[0] == CTRL_Z) break;
    *find_any(line, "\r\n") = '\0';
    if (line[0] == '\0' || line[0] == ';' || line[0] == '/') continue;
    if (line[0] == '[') {
      if (header(line) != 0) return -1;
      continue;
    }
    if (section_ == SECTION_NONE) continue;
    char* text = skip_blanks(line);
    if (*text == '\0') continue;
    *find_any(text, ";") = '\0';
    size_t n = std::strlen(text);
    while (n > 0 && is_blank(text[n - 1])) text[--n] = '\0';
    if (setting(text) != 0) {
      console::printf(text::MSG_CFG_SYNTAX_ERROR, state_.cfg_path, line_number_, text);
      return -1;
    }
  }
  // The lists were written before the line that restarts them: without a
  // word the shell would have no list and end.
  if (settings_.menu_count == 0 && menu_reset_line_ != 0) {
    console::printf(text::MSG_CFG_SYNTAX_ERROR, state_.cfg_path, menu_reset_line_,
                    menu_reset_text_.c_str());
    console::puts("MENU lines count only after the last SMAX and IMAX lines of [LIST]\n");
    return -1;
  }
  return 0;
}

// A path given with /C names itself. An empty one means the search found
// nothing: the message says what it looked for and where, as the user's
// next step is to put the file there or to name it.
void Reader::report_not_found() const {
  if (state_.cfg_path[0] != '\0') {
    console::printf(text::MSG_CFG_NOT_FOUND, state_.cfg_path);
    return;
  }
  std::string where = "not in the current directory (";
  where += state_.start_dir;
  where += ") nor in a directory of PATH (";
  std::optional<std::string> path = dos::getenv("PATH");
  where += path && !path->empty() ? *path : "none on a drive";
  where += "); name it with /Ccfgfile";
  // The name is filled in by hand and the result goes out through puts, so a percent sign in a
  // directory name is not taken for a format.
  std::string message = text::MSG_CFG_NOT_FOUND.c_str();
  size_t name_at = message.find("%s");
  if (name_at != std::string::npos) message.replace(name_at, 2, CONFIG_FILE_NAME);
  // The message as it always reads, the detail after it on the same line.
  size_t end = message.rfind('\n');
  message.insert(end == std::string::npos ? message.size() : end, ": " + where);
  console::puts(message.c_str());
}

// The name ends at a blank, a tab or the bracket, and its case must match the table.
int Reader::header(char* line) {
  char* name = line + 1;
  *find_any(name, " \t]") = '\0';
  int found = SECTION_NONE;
  for (int i = 0; i < CONFIG_SECTIONS; ++i)
    if (std::strcmp(name, CONFIG_SECTION_NAMES[i]) == 0) found = i + 1;
  if (found == SECTION_NONE) {
    console::printf(text::MSG_CFG_SECTION_ERROR, state_.cfg_path, line_number_, name);
    return -1;
  }
  section_ = found;
  color_lines_ = 0;
  // The position is taken once the header line has been read. If a section occurs twice, the later
  // one replaces the earlier.
  if (found >= SECTION_BROWSE1 && found < SECTION_BROWSE1 + BROWSE_SECTIONS)
    settings_.browse_pos[found - SECTION_BROWSE1] = in_.position();
  if (found == SECTION_MCR) settings_.mcr_pos = in_.position();
  return 0;
}

int Reader::setting(char* text) {
  switch (section_) {
    case SECTION_MSG:
    case SECTION_MODE:
    case SECTION_TOOL:
    case SECTION_LIST:
      return key_value(text);
    case SECTION_FUNC:
      return func_line(text);
    case SECTION_GRPH:
      return grph_line(text);
    case SECTION_KEY:
      return key_line(text);
    case SECTION_COLOR:
      return color_line(text);
    default:  // [BROWSE1]-[BROWSE4] and [MCR] are read later from their positions
      return 0;
  }
}

int Reader::key_value(char* text) {
  sjis::upper_in_place(text);
  char* equals = find_any(text, "=");
  if (*equals == '\0') return -1;
  *equals = '\0';
  const char* key = text;
  const char* value = equals + 1;
  auto is = [key](const char* name) { return std::strcmp(key, name) == 0; };
  bool yes = value[0] == 'Y';
  uint16_t& mode = settings_.mode_flags;

  switch (section_) {
    case SECTION_MSG:
      if (is("DELETE") && yes) mode |= MODE_DELETE_CONFIRM;
      if (is("WARNING") && yes) mode |= MODE_WARNING;
      break;
    case SECTION_MODE:
      if (is("WARP")) {
        uint32_t n = decimal(value);
        mode = with_bits(mode, MODE_WARP_MASK, MODE_WARP_SHIFT, n == 1 || n == 2 ? n : 0);
      }
      if (is("JUMP") && yes) mode |= MODE_JUMP;
      if (is("DELAY"))
        mode = with_bits(mode, MODE_DELAY_MASK, MODE_DELAY_SHIFT, decimal(value) % 16);
      if (is("FUNC") && yes) key_lock_state().fkey_lock_mode = true;
      if (is("CHECK")) {
        uint32_t n = decimal(value);
        state_.check_interval_ms = n > UINT32_MAX / 100 ? UINT32_MAX : n * 100;
      }
      if (is("RTN") && yes) mode |= MODE_RTN;
      // The forum format and the filer's columns are the user's to switch
      // while the programs run; a restart after a command keeps them.
      if (is("BTYPE") && !is_restart())
        set_btype(state_, (static_cast<uint8_t>(value[0]) - '1') & 3);
      if (is("FTYPE") && !is_restart()) {
        int kind = (static_cast<uint8_t>(value[0]) - '1') & 7;
        set_column_mode(state_, kind > 4 ? 0 : kind);
      }
      break;
    case SECTION_TOOL:
      if (is("FILER")) sjis::copy(settings_.filer_command, value, TOOL_COMMAND_BYTES - 1);
      if (is("EDITOR")) sjis::copy(settings_.editor_command, value, TOOL_COMMAND_BYTES - 1);
      break;
    case SECTION_LIST:
      if (is("SMAX") || is("IMAX")) {
        if (settings_.menu_count != 0) {
          menu_reset_line_ = line_number_;
          menu_reset_text_ = std::string(key) + "=" + value;
        }
        (is("SMAX") ? settings_.smax : settings_.imax) = table_count(value);
        settings_.menu_pos = in_.position();
        settings_.menu_count = 0;
      }
      if (is("MENU") && settings_.menu_count < UINT8_MAX) ++settings_.menu_count;
      break;
  }
  return 0;
}

// Two digits at the start of the text, or -1.
int two_digits(const char* text) {
  // Numbers below ten need their leading zero: "7" alone gives -1.
  if (!is_digit(text[0]) || !is_digit(text[1])) return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// The text after the number and the separator column.
char* after_number(char* text) {
  char* p = text + 2;
  return *p == '\0' ? p : p + sjis::char_length(p, 0, strnlen(p, 2));
}

int Reader::func_line(char* text) {
  int nn = two_digits(text);
  if (nn < 1 || nn > 40) return -1;
  int slot = ((nn - 1) / 10) * 15 + (nn - 1) % 10 + 1;
  char* label = after_number(text);
  const char* end = label + std::strlen(label);
  const char* command = next_tab_field(label, end);
  fkey_label_set(slot, label);
  // Slots count from 1 and the command table from 0. A line without a command field stores an
  // empty command.
  sjis::copy(settings_.func_commands[slot - 1], command ? command : "", COMMAND_BYTES - 1);
  return 0;
}

int Reader::grph_line(char* text) {
  char letter = text[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return -1;
  // Whatever stands between the letter and the equals sign is ignored; the command keeps its case
  // and leading blanks.
  char* equals = find_any(text, "=");
  if (*equals == '\0') return -1;
  sjis::copy(settings_.grph_commands[letter - 'A'], equals + 1, COMMAND_BYTES - 1);
  return 0;
}

// A bad specification is reported but does not stop the reading, unlike a malformed line.
void Reader::bind_key(int slot, int word, const char* spec) {
  KeyCode code = key_spec::INVALID;
  if (key_spec::parse(spec, &code) != 0) console::puts(text::MSG_BAD_KEY_SPEC);
  settings_.command_keys[slot - 1][word] = code;
}

int Reader::key_line(char* text) {
  int nn = two_digits(text);
  if (nn < 1 || nn > COMMAND_SLOTS) return -1;
  char* first = skip_blanks(after_number(text));
  if (*first == '\0') return -1;
  // filter_key raises typed letters to upper case before comparing, so bindings must be upper case
  // to match.
  sjis::upper_in_place(first);
  char* separator = find_any(first, ",\t");
  char* second = nullptr;
  if (*separator != '\0') {
    *separator = '\0';
    second = skip_blanks(separator + 1);
    *find_any(second, ",\t") = '\0';
  }
  bind_key(nn, 0, first);
  // With one key given, the second word keeps what it had, which after the reset may come from an
  // earlier line for this slot.
  if (second && *second != '\0') bind_key(nn, 1, second);
  return 0;
}

int Reader::color_line(char* text) {
  // A tenth line has no colour set to go to; it is reported like any other
  // line that names something that does not exist.
  if (color_lines_ >= COLOR_LINES) return -1;
  // Fields that the line leaves out stay empty and convert to 0.
  const char* fields[COLOR_FIELDS] = {"", "", "", "", "", ""};
  int count = 0;
  for (char* p = text; *p != '\0' && count < COLOR_FIELDS;) {
    char* stop = find_any(p, ":");
    bool more = *stop != '\0';
    *stop = '\0';
    if (*p != '\0') fields[count++] = p;  // consecutive separators count as one
    // At the last field p stays on the NUL, which ends the loop; one step further would leave the
    // text.
    p = more ? stop + 1 : stop;
  }
  ColorEntry entry;
  // The first field is decimal and the rest are hexadecimal: "10" means 10 here but 16 in the
  // others.
  entry.frame_style = static_cast<uint16_t>(decimal(fields[0]));
  entry.frame_color = hexadecimal(fields[1]);
  entry.title_color = hexadecimal(fields[2]);
  entry.body_color = hexadecimal(fields[3]);
  entry.select_color = hexadecimal(fields[4]);
  entry.extra_color = hexadecimal(fields[5]);

  // The table index is k itself, not k less the entries kept in Settings: the fourth line fills
  // entry 3.
  int k = color_lines_++;
  if (k < SETTINGS_COLORS) {
    settings_.colors[k] = entry;
  } else {
    if (k >= 7) entry.frame_style = 0;  // the function-key line and the title line have no frame
    ui_colour_table()[k] = entry;
  }
  return 0;
}

}  // namespace

// A new Reader for each call starts with no section and with its counters at 0.
int read_config() {
  Reader reader;
  return reader.run();
}
