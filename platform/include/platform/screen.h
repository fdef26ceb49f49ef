// The PC-9801 text screen: a text VRAM of 80 columns, the hardware cursor,
// the console driver's screen escapes and the buzzer.
//
// The VRAM is plain memory laid out as on the PC-9801: the character plane
// (one 16-bit cell code per cell, row-major, 80 cells a line) and 2000h bytes
// after it the attribute plane (the attribute byte in the low byte of each
// word). Drawing code writes cells into it and calls flush(); a back end shows
// it: the terminal back end in the user's terminal through its terminfo
// description, the headless one nowhere (tests read the planes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vram {

constexpr int COLUMNS = 80;
constexpr int MIN_LINES = 20;
constexpr int MAX_LINES = 50;
// Words from the start of the character plane to the attribute plane.
constexpr int ATTR_PLANE_WORDS = 0x1000;

// Hardware attribute bits.
enum : uint8_t {
  ATTR_VISIBLE = 0x01,
  ATTR_BLINK = 0x02,
  ATTR_REVERSE = 0x04,
  ATTR_UNDERLINE = 0x08,
  ATTR_VLINE = 0x10,
  ATTR_BLUE = 0x20,
  ATTR_RED = 0x40,
  ATTR_GREEN = 0x80,
};

enum class Backend : uint8_t { Terminal, Headless };
// Chooses the back end for the next open(); the terminal one by default.
void use_backend(Backend backend);
Backend backend();

// The planes (valid whether or not the screen is open).
uint16_t* chars();
uint16_t* attrs();
inline int index(int col, int row) { return row * COLUMNS + col; }

// Size of the terminal the screen would be shown in, as found now (the
// headless back end reports what the tests set).
struct Geometry {
  int columns = 80;
  int lines = 25;
};
Geometry probe();
// False when the program was not started on a terminal.
bool present();

// The DOS work area bytes that describe the console: 0060:0111, 1 while the
// system's function-key line is shown, and 0060:0112, the last line of the
// scroll region. The latter follows the terminal's height (at most 50 lines).
int dos_fkey_line_shown();
int dos_scroll_last_line();
// Sets the console's state as the program finds it at start (tests).
void set_dos_fkey_line_shown(int shown);

// Takes the display for a VRAM of `lines` lines (20-50). The terminal back end
// takes over the terminal here. False when the terminal cannot be used.
bool open(int lines);
// Gives the display back: the terminal is restored completely.
void close();
bool is_open();
int lines();
// Whether the terminal may have changed its size since the last call: the
// terminal back end says so only after the terminal reported a new size.
bool size_may_have_changed();
// Shows `lines` lines (20-50) from now on: the lines that come into view
// are cleared, and everything is drawn afresh at the next flush.
void set_lines(int lines);

// Shows the cells that changed since the last flush. Cheap when none did.
// Drawing comes in bursts (a start, a command's windows), so the terminal
// back end sends one frame per burst: what flush() leaves waiting goes out
// when the program next looks at the keyboard (show_waiting()), or once it
// has waited a moment while the program works on (catch_up()). A terminal
// lent to a child is taken back at once.
void flush();
// Sends what flush() left waiting. The keyboard calls it whenever it is
// asked for a key, so nothing drawn stays unseen while the user is awaited.
void show_waiting();
// Long work calls it (the DOS services do): sends what has waited long
// enough.
void catch_up();
// Handles what happened to the terminal since the last call (a resize, a
// return from a suspend). The keyboard poll calls it; flush() does too.
void service();
// Shows everything again at the next flush (after the terminal was used by
// someone else).
void invalidate();
// Lends the terminal to a child program: restored as at close(), taken back
// (and redrawn) by the next flush() or service().
void suspend();
bool is_suspended();

// The hardware cursor: shape 0 none, 1 block, 2 underline; the position is
// 0-based screen column and line.
void cursor_shape(int shape);
void cursor_place(int col, int row);

// The buzzer: a tone of hz hertz lasting ms milliseconds (0: none). The
// terminal rings its bell.
void tone(int ms, int hz);

// Output to the PC-9801 console driver. While the screen is open the
// console's escapes act on the VRAM and the work area: "\e[2J" clears the
// character plane, "\e[1>h" and "\e[1>l" hide and show the system's
// function-key line; line ends and other text do not reach the screen. While
// it is closed (or suspended) text goes to the terminal and "\e[2J" clears
// the terminal.
void console_write(const char* bytes, size_t count);
void console_puts(const char* bytes);

// Console control (PC-9801 console driver, INT DCh with CL = 11h): AH = 80h
// asks for the state, AH = 00h sets bit 0 from AL bit 0. Returns AX.
uint16_t console_control(uint16_t ax);

// Where the terminal back end draws: by default standard output (and the
// terminal type from TERM). Benchmarks point it at a file.
struct TerminalTarget {
  int out_fd = -1;
  const char* term_type = nullptr;
};
void set_terminal_target(const TerminalTarget& target);

// The terminal's answer to a cursor-position query (1-based line and
// column), which the keyboard finds among the keys.
void cursor_report(int row, int col);
// The terminal's answer to XTVERSION (its name and version), which the
// keyboard finds among the keys.
void terminal_version(const char* version);
// The columns the terminal gives an East Asian ambiguous character (1 or 2),
// as found so far.
int ambiguous_width();

}  // namespace vram
