#include <cstring>
#include <string>

#include "common/command/command_hooks.h"
#include "common/command/expand.h"
#include "common/command/macro_entry.h"
#include "common/macro/file_statements.h"
#include "common/macro/history.h"
#include "common/macro/macro.h"
#include "common/macro/macro_support.h"
#include "common/macro/statements.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/line_reader.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/text/text_utils.h"
#include "common/ui/dialogs.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace macro {
namespace {

// These are slots 0 to 9; $0 is slot 10 and keeps its text from one macro to the next.
constexpr int ARGUMENT_SLOTS_CLEARED = 10;  // $1-$9 and the unnamed slot
constexpr int32_t RETURN_PAUSE_MS = 400;

// What one statement asks of the run.
enum class Next { Go, Fail, Done };

SharedState& st() { return shared_state(); }

bool present(const char* field) { return field != nullptr && *field != '\0'; }

// Emptying the call stack here too means that a run ended inside a nested macro leaves no caller
// to return to.
void clear_running() {
  SharedState& s = st();
  s.run_flags = static_cast<uint8_t>(s.run_flags & ~RUN_MACRO_RUNNING);
  if (MacroCallStack* calls = macro_call_stack()) calls->depth = 0;
}

void set_refresh() { st().view_flags = static_cast<uint16_t>(st().view_flags | VIEW_REFRESH); }

// The name a call line begins with, "(" included.
void name_of(const char* invocation, char* name, size_t room) {
  size_t n = 0;
  // Steps by whole characters, so the second byte of a two-byte one is not taken for a separator.
  // "(SUB A B" gives "(SUB".
  while (invocation[n] != '\0' && !is_blank(invocation[n]) && invocation[n] != ',' &&
         !is_wide_space(invocation + n))
    n += sjis::char_length(invocation, n, std::strlen(invocation));
  sjis::copy(name, invocation, n < room - 1 ? n : room - 1);
}

// --- The [MCR] section -------------------------------------------------------

// A line of the section as it is taken apart: cut at its first ';', CR or
// LF (a tab stays), leading blanks skipped.
char* section_line(char* line) {
  for (size_t i = 0, n = std::strlen(line); i < n; i += sjis::char_length(line, i, n)) {
    if (line[i] == ';' || line[i] == '\r' || line[i] == '\n') {
      line[i] = '\0';
      break;
    }
  }
  return skip_blanks(line);
}

enum class Found { Body, Missing, TooLong, LineTooLong };

// Longest line of the section kept whole: a longer one is taken apart
// as before, but its tail is never read as a line of its own.
constexpr size_t LONG_LINE_BYTES = 4096;

// One line of the file however long, up to LONG_LINE_BYTES; false at the end.
bool read_whole_line(LineReader& reader, std::string* line) {
  line->clear();
  char piece[CONFIG_LINE_BYTES];
  size_t n = 0;
  while ((n = reader.read_line(piece, sizeof piece)) > 0) {
    if (line->size() < LONG_LINE_BYTES) line->append(piece, n);
    if (piece[n - 1] == '\n') break;
  }
  return !line->empty();
}

Found read_body(const char* name, char* body, size_t* used, std::string* long_line) {
  *used = 0;
  uint32_t position = settings().mcr_pos;
  LineReader reader;
  if (position == 0 || reader.open_text(st().cfg_path) != 0 || reader.seek(position) != 0)
    return Found::Missing;
  enum { Searching, Skipping, Collecting } state = Searching;
  std::string whole;
  while (read_whole_line(reader, &whole)) {
    char* line = section_line(whole.data());
    if (*line == '\0') continue;
    if (state == Searching) {
      if (*line != '(') continue;
      // A blank or two after the name are no part of it.
      size_t n = std::strlen(line);
      while (n > 0 && is_blank(line[n - 1])) line[--n] = '\0';
      sjis::upper_in_place(line);
      state = std::strcmp(line, name) == 0 ? Collecting : Skipping;
    } else if (*line == ')') {
      if (state == Collecting) return Found::Body;
      state = Searching;
    } else if (state == Collecting) {
      size_t n = std::strlen(line) + 1;
      // Cut short, a statement would do something else, and its tail run
      // as a command line of its own.
      if (n > CONFIG_LINE_BYTES) {
        *long_line = line;
        return Found::LineTooLong;
      }
      if (*used + n > MACRO_BODY_LIMIT) return Found::TooLong;
      std::memcpy(body + *used, line, n);
      *used += n;
    }
  }
  return state == Collecting ? Found::Body : Found::Missing;
}

// Names the macro and the start of its line: enough to find it in the file.
void report_long_line(const char* name, const std::string& line) {
  constexpr size_t SHOWN_BYTES = 40;
  char start[SHOWN_BYTES + 1];
  size_t kept = sjis::copy(start, line.c_str(), SHOWN_BYTES);
  std::string detail = std::string(name) + " : " + start + (kept < line.size() ? "..." : "");
  screen_up_for_statement();
  error_box(text::MSG_MACRO_LINE_TOO_LONG, detail.c_str());
}

// The text an argument word gives its variable. `rest` is the word's place
// in the untouched invocation: a plain word takes everything from there on.
void argument_value(const char* word, const char* rest, int item, char* value) {
  if (word[0] == '$') {
    char expanded[EXPANDED_COMMAND_BYTES];
    expand_command_text(word, item, expanded);
    // The marks only keep a code's text from the shell; a variable holds
    // the text itself and the command line that uses it marks it again.
    size_t n = 0;
    for (const char* c = expanded; *c != '\0'; ++c)
      if (*c != host_process::CODE_TEXT_BEGIN && *c != host_process::CODE_TEXT_END)
        expanded[n++] = *c;
    expanded[n] = '\0';
    sjis::copy(value, expanded, VARIABLE_BYTES - 1);
  } else if (word[0] == '%') {
    expand_env_argument(word, value, VARIABLE_BYTES);
  } else {
    sjis::copy(value, rest, VARIABLE_BYTES - 1);
  }
}

// The n-th argument word goes to slot n - 1. All values are taken before
// any is stored, so that "(SUB $2 $1" swaps them.
void fill_arguments(char* words, const char* original, int item) {
  char values[VARIABLE_SLOTS][VARIABLE_BYTES];
  const char* end = words + std::strlen(words);
  int count = 0;
  for (char* word = words; present(word) && count < VARIABLE_SLOTS; ++count) {
    char* next = next_word(word, end);
    argument_value(word, original + (word - words), item, values[count]);
    word = next;
  }
  for (int i = 0; i < count; ++i) set_variable(i, values[i]);
}

// --- Statements of the interpreter itself ------------------------------------

void assignment_statement(char* line) {
  const char* end = line + std::strlen(line);
  char op = 0;
  // The search starts behind the "$". Which operator was found makes no difference here; a line
  // without one assigns nothing, and the run goes on.
  char* value = split_condition(line + 1, end, &op);
  if (value == nullptr) return;
  cut_at_tab_or_semicolon(value);
  int slot = variable_index(line);
  if (slot < 0) return;
  char expanded[VARIABLE_BYTES];
  const char* text = value;
  // The environment text is fetched first and then looked up as an operand, so if it names a
  // variable, that variable's text is stored. condition_statement does these two steps in the
  // opposite order.
  if (text[0] == '%') text = expand_env_argument(text, expanded, sizeof expanded);
  set_variable(slot, operand_text(text));
}

// Lines up to and including the first that begins with "}", or to the end.
void skip_block() {
  SharedState& s = st();
  char line[CONFIG_LINE_BYTES];
  // body_line returns an unchanged position at the end of the body, which stops the loop and
  // leaves the end for the next statement. Blocks are not counted: with one block inside another,
  // the inner "}" already ends the skipping.
  for (uint16_t next; (next = body_line(s.macro_pos, line)) != s.macro_pos;) {
    s.macro_pos = next;
    if (line[0] == '}') return;
  }
}

// Lets the run go on into the block when the comparison holds, and otherwise moves macro_pos
// behind the block. The braces themselves do nothing when run_statement meets them.
Next condition_statement(char* line) {
  const char* end = line + std::strlen(line);
  char* left = next_word(line, end);
  if (!present(left)) return Next::Fail;
  char op = 0;
  char* right = split_condition(left, end, &op);
  // Tested after the split, which can leave the left side empty when the operator comes first.
  if (*left == '\0') return Next::Fail;
  // Without an operator there is nothing to compare, and the lines that follow are run.
  if (right == nullptr) return Next::Go;
  cut_at_tab_or_semicolon(right);
  char left_buffer[VARIABLE_BYTES], right_buffer[VARIABLE_BYTES];
  const char* l = operand_text(left);
  const char* r = operand_text(right);
  if (l[0] == '%') l = expand_env_argument(l, left_buffer, sizeof left_buffer);
  if (r[0] == '%') r = expand_env_argument(r, right_buffer, sizeof right_buffer);
  // Compares bytes, not numbers: "10" is less than "9" because "1" sorts before "9".
  int order = std::strcmp(l, r);
  bool holds = (op == '=' && order == 0) || (op == '!' && order != 0) || (op == '<' && order < 0) ||
               (op == '>' && order > 0);
  if (!holds) skip_block();
  return Next::Go;
}

// Where the line after ":label" starts, searching from `from` to the end.
bool find_label(const char* label, uint16_t from, uint16_t* after) {
  char line[CONFIG_LINE_BYTES];
  // The label must match exactly, including capitals. If it occurs twice, the one met first from
  // the starting position is taken.
  for (uint16_t pos = from, next; (next = body_line(pos, line)) != pos; pos = next) {
    if (line[0] == ':' && std::strcmp(line + 1, label) == 0) {
      *after = next;
      return true;
    }
  }
  return false;
}

// The pause of the R condition, and then whether RETURN is the next key.
// A break during the pause ends the run.
bool return_after_pause(bool* broke) {
  int32_t start = dos::elapsed_ms();
  // A negative difference, as after the clock was set back, ends the pause instead of stretching
  // it. Each wait is limited to what is left: 150 ms gone leaves 250.
  for (int32_t gone; (gone = dos::elapsed_ms() - start) >= 0 && gone < RETURN_PAUSE_MS;) {
    keyboard::wake_within_ms(RETURN_PAUSE_MS - gone);
    keyboard::bios_key_sense();
    if (break_requested()) {
      *broke = true;
      return false;
    }
  }
  if (break_requested()) {
    *broke = true;
    return false;
  }
  return services().read_command_key && services().read_command_key(FILTER_NONE) == KEY_RETURN;
}

// Works out the condition by its first letter, in either case, and moves macro_pos only once the
// label is found. An unknown condition or a missing label fails the run, but a label that does not
// exist is noticed only when the jump is taken.
Next jump_statement(char* line) {
  const char* end = line + std::strlen(line);
  char* condition = next_word(line, end);
  if (!present(condition)) return Next::Fail;
  char* label = next_word(condition, end);
  if (!present(label)) return Next::Fail;
  cut_at_tab_or_semicolon(label);
  SharedState& s = st();
  bool jump = false, broke = false;
  switch (condition[0]) {
    case 'N':
    case 'n':
      jump = true;
      break;
    case 'S':
    case 's':
      jump = keyboard::shift_state() & keyboard::SHIFT_SHIFT;
      break;
    case 'C':
    case 'c':
      jump = keyboard::shift_state() & keyboard::SHIFT_CTRL;
      break;
    case 'R':
    case 'r':
      jump = return_after_pause(&broke);
      break;
    case 'T':
    case 't':
      // interpret_macro clears this flag after each statement that lets the run go on, so a T jump
      // has to be the first statement to find it as the start left it.
      jump = !(s.run_flags2 & RUN2_USER_STARTED);
      break;
    default:
      return Next::Fail;
  }
  // A loop always passes a jump: the place to notice a break.
  if (broke || break_requested()) return Next::Fail;
  if (!jump) return Next::Go;
  uint16_t after = 0;
  // Looks ahead first and then from the top, so a label further down wins over one of the same
  // name above the jump.
  if (!find_label(label, s.macro_pos, &after) && !find_label(label, 0, &after)) return Next::Fail;
  s.macro_pos = after;
  return Next::Go;
}

// Saves the caller's name and position, then replaces its body with the callee's. Variables are
// not saved: the callee's arguments overwrite the caller's and stay after the return. With three
// callers already waiting, the call is passed over and the next line runs.
Next nested_call(const char* line) {
  SharedState& s = st();
  MacroCallStack* calls = macro_call_stack();
  if (calls == nullptr || calls->depth >= MAX_CALL_DEPTH) return Next::Go;
  MacroFrame& frame = calls->frames[calls->depth];
  std::memcpy(frame.macro_name, s.macro_name, sizeof frame.macro_name);
  frame.macro_name[sizeof frame.macro_name - 1] = '\0';
  // Already points behind the call line, because interpret_macro moves on before it runs a
  // statement; the return therefore does not repeat the call.
  frame.macro_pos = s.macro_pos;
  ++calls->depth;
  if (load_macro(line, -1) != 0) return Next::Fail;
  name_of(line, s.macro_name, sizeof s.macro_name);
  s.macro_pos = 0;
  return Next::Go;
}

// The caller's body is read anew: MacroText held only the callee's.
Next end_of_body() {
  SharedState& s = st();
  MacroCallStack* calls = macro_call_stack();
  // With no caller waiting this is the end of the outermost macro. A depth beyond the array is
  // treated the same way, so that no frame is read outside it.
  if (calls == nullptr || calls->depth == 0 || calls->depth > MAX_CALL_DEPTH) {
    clear_running();
    return Next::Done;
  }
  --calls->depth;
  const MacroFrame& frame = calls->frames[calls->depth];
  sjis::copy(s.macro_name, frame.macro_name, MACRO_NAME_MAX);
  // The saved name carries no argument words, so loading the body again leaves the variables as
  // the callee set them.
  if (load_macro(s.macro_name, -1) != 0) return Next::Fail;
  s.macro_pos = frame.macro_pos;
  return Next::Go;
}

// Tells statements from command lines that merely begin with a dot: a line such as "..\TOOL" goes
// to expand_command instead.
bool is_dot_statement(const char* line) {
  if (line[0] != '.') return false;
  char c = line[1];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '<' || c == '>' ||
         c == '?';
}

Next result(int code) { return code == 0 ? Next::Go : Next::Fail; }

// A file statement that did its work changed what the list or the
// directory shows.
Next file_result(int code) {
  if (code == 0) set_refresh();
  return result(code);
}

Next dot_statement(char* line) {
  char letter = line[1];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  switch (letter) {
    case '#':
      return result(change_dir_statement(line));
    case '<':
      return result(input_statement(line));
    case '>':
      return result(write_statement(line));
    case '?':
      return result(message_statement(line));
    case 'A':
      return file_result(append_statement(line));
    case 'C':
      return file_result(copy_statement(line));
    case 'D':
      return file_result(delete_statement(line));
    case 'M':
      return file_result(move_statement(line));
    case 'B':
      return result(exit_code_statement(line));
    case 'E':
      return result(editor_statement(line));
    case 'I':
      return condition_statement(line);
    case 'J':
      return jump_statement(line);
    case 'K':
      key_statement(line);
      set_refresh();
      return Next::Go;
    case 'Q':
      return result(question_statement(line));
    case 'R':
      set_refresh();
      return Next::Go;
    case 'S':
      return result(select_statement(line));
    case 'X':
      return result(run_variable_statement(line));
    default:
      return Next::Go;
  }
}

// Statements that read the keyboard themselves see a Ctrl-C there (the jump
// after its condition, so that C still finds a CTRL key waiting).
bool reads_keys_itself(const char* line) {
  if (!is_dot_statement(line)) return false;
  char c = line[1];
  return c == '?' || c == '<' || c == 'Q' || c == 'q' || c == 'S' || c == 's' || c == 'J' ||
         c == 'j';
}

Next run_statement(char* line) {
  // break_requested may take a waiting CTRL key from the input, which would rob the statements
  // that read keys, so for those only signalled breaks are checked.
  if (reads_keys_itself(line) ? break_signalled() : break_requested()) return Next::Fail;
  switch (line[0]) {
    case ':':
    case '{':
    case '}':
    case '\0':
      return Next::Go;
    case '$':
      assignment_statement(line);
      return Next::Go;
    case '(':
      return nested_call(line);
    case END_OF_BODY:
      return end_of_body();
    default:
      if (is_dot_statement(line)) return dot_statement(line);
      // A command may end the program here. macro_pos and the running flag are already in shared
      // data, so the run can be taken up at the next line.
      expand_command(line, -1);
      return Next::Go;
  }
}

// A failed run leaves no tag behind and nothing to repeat.
void failed_run() {
  SharedState& s = st();
  const CommandHooks* hooks = command_hooks();
  if (hooks && hooks->clear_all_tags) hooks->clear_all_tags();
  s.tag_count = 0;
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
  s.run_flags = static_cast<uint8_t>(s.run_flags & ~RUN_PAUSE_AFTER);
}

// Shared by a new run and a resumed one. The baseline comes first, so that breaks counted earlier
// do not end this run.
int run_to_end() {
  break_baseline();
  if (interpret_macro() == 0) return 0;
  failed_run();
  return -1;
}

}  // namespace

// The services go in before the command layer gets call_macro, so that no macro can start without
// them.
void install_interpreter(const MacroServices& services) {
  set_services(services);
  set_macro_interpreter(call_macro);
}

int load_macro(const char* invocation, int item) {
  if (macro_text() == nullptr) return -1;
  char words[CONFIG_LINE_BYTES];
  char original[CONFIG_LINE_BYTES];
  sjis::copy(words, invocation ? invocation : "", CONFIG_LINE_BYTES - 1);
  std::memcpy(original, words, sizeof words);
  char* arguments = next_word(words, words + std::strlen(words));
  if (std::strlen(words) > MACRO_NAME_MAX) {
    statement_error(text::MSG_MACRO_NAME_TOO_LONG);
    return -1;
  }
  char body[MACRO_BODY_LIMIT];
  size_t used = 0;
  std::string long_line;
  switch (read_body(words, body, &used, &long_line)) {
    case Found::LineTooLong:
      report_long_line(words, long_line);
      return -1;
    case Found::Missing:
      statement_error(text::MSG_MACRO_NOT_FOUND);
      return -1;
    case Found::TooLong:
      statement_error(text::MSG_MACRO_TOO_LONG);
      return -1;
    case Found::Body:
      break;
  }
  std::memcpy(macro_text()->bytes, body, used);
  macro_text()->bytes[used] = END_OF_BODY;
  if (present(arguments)) fill_arguments(arguments, original + (arguments - words), item);
  return 0;
}

int call_macro(const char* invocation, int item) {
  SharedState& s = st();
  char text[CONFIG_LINE_BYTES];
  sjis::copy(text, invocation ? invocation : "", CONFIG_LINE_BYTES - 1);
  // Takes in the whole invocation, so plain arguments reach the variables in capitals as well.
  sjis::upper_in_place(text);
  // Must come before load_macro, which stores the arguments in these same slots.
  if (VariableTable* variables = variable_table())
    std::memset(variables->slots, 0, sizeof variables->slots[0] * ARGUMENT_SLOTS_CLEARED);
  if (load_macro(text, item) != 0) {
    // Nothing of the run happened, so no tagged item was consumed.
    s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
    return -1;
  }
  s.run_flags = static_cast<uint8_t>(s.run_flags | RUN_MACRO_RUNNING);
  s.macro_pos = 0;
  name_of(text, s.macro_name, sizeof s.macro_name);
  if (MacroCallStack* calls = macro_call_stack()) calls->depth = 0;
  return run_to_end();
}

int interpret_macro() {
  SharedState& s = st();
  for (;;) {
    char line[CONFIG_LINE_BYTES];
    // The position moves on before the statement runs. Calls, jumps, skipped blocks, menu entries
    // and a later resume all count on it pointing at the following line.
    s.macro_pos = body_line(s.macro_pos, line);
    Next next = run_statement(line);
    if (next == Next::Fail) {
      clear_running();
      return -1;
    }
    if (next == Next::Done) return 0;
    s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_USER_STARTED);
  }
}

// Loads nothing: MacroText, macro_pos and the call stack are used as the interrupted run left
// them.
int resume_macro() { return run_to_end(); }

}  // namespace macro
