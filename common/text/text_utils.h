// In-place scanners for configuration lines, list-file lines, command lines
// and macro statements, and the two kinds of references inside such text:
// macro variables ($1, $A, ...) and environment variables (%NAME%).
//
// The splitters overwrite separator bytes with NUL. Each takes `end`, the
// position of the terminating NUL of the whole text being split, so that a
// scan that starts on a NUL left by an earlier split never runs past the text
// into whatever follows it in memory. All of them are Shift-JIS aware: a lead
// byte and the byte after it are stepped over together.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int VARIABLE_SLOTS = 36;
constexpr int VARIABLE_BYTES = 128;  // 127 bytes of text and the NUL

// Blank: 0x09-0x0D and 0x20.
bool is_blank(char c);
// The full-width space 0x81 0x40 at text[0..1] (text[1] is only looked at
// when text[0] is 0x81).
bool is_wide_space(const char* text);

// First byte that is neither a blank nor the start of a full-width space.
// Never null; at the end it points at the NUL. Nothing is overwritten.
char* skip_blanks(char* text);
const char* skip_blanks(const char* text);

// The general argument splitter. Steps over the word at `position`; the run
// of separators (blanks, commas, full-width spaces) that ends it is
// overwritten with NUL (of a full-width space its first byte only). Returns
// the first byte after the run, the terminating NUL when the text ends inside
// the run (an empty word), or null when the text ends inside the word. A NUL
// before `end` counts as a separator, so a scan that starts on (or runs into)
// the NUL of an earlier split moves on to the following word.
char* next_word(char* position, const char* end);

// The comma splitter: steps over the field up to the next comma, overwrites
// the comma (only) with NUL and skips the blanks after it without touching
// them. Returns the first non-blank byte after the comma, or null when the
// text ends before a comma.
char* next_comma_field(char* position, const char* end);

// The condition splitter: steps over the left-hand side up to the first of
// '=', '<', '>', '!'; blanks on the way, the operator characters and the
// blanks after them are overwritten with NUL. *op receives the last operator
// character of the run ("!=" gives '='). Returns the right-hand side, or null
// when no operator occurs (*op is then 0).
char* split_condition(char* position, const char* end, char* op);

// The tab splitter: steps over the field; every tab of the run that ends it
// is overwritten with NUL. Returns the first byte after the tabs, or null
// when the text ends first.
char* next_tab_field(char* position, const char* end);

// Slot of a variable reference: $1-$9 give 0-8, $0 10, $A-$Y (either case)
// 11-35. Anything else gives -1, $Z included: the table has 36 slots and
// the slot $Z would name lies past it. Only the first two bytes count.
int variable_index(const char* text);

// `text` points at a '%'. Writes the value of the environment variable named
// between it and the next '%' (the whole rest when there is none; nothing
// when the variable is not set) at `output`, which has room for `room` bytes
// including the NUL that is written after the value. A value that does not
// fit is cut on a whole character. Returns the position of that NUL. When
// `after` is given it receives the position after the closing '%' (or the end
// of the text), where the caller's scan resumes.
char* expand_env_reference(char* output, size_t room, const char* text,
                           const char** after = nullptr);

// `text` has the form %NAME%rest. Writes the variable's value (empty when it
// is not set) followed by the rest into `output` (`room` bytes with the NUL,
// cut on a whole character). A text that does not begin with '%' is copied
// as it is. Returns output.
char* expand_env_argument(const char* text, char* output, size_t room);
