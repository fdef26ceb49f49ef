// Starting host programs: the programs' commands, and the launcher's
// children.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host_process {

// Whether the caller lets Ctrl-C and Ctrl-\ reach only the child while it
// waits (as a command interpreter does), or keeps its own handling. With
// ChildOnly a SIGINT does not end the caller: a handler of the caller's own
// still sees it, and the result says it came.
enum class Interrupts : uint8_t { Default, ChildOnly };

struct Options {
  std::string working_dir;  // host directory to run in; empty: the caller's
  int keep_fd = -1;         // a descriptor the child inherits; all others close
  std::vector<std::pair<std::string, std::string>> set_environment;
  std::vector<std::string> unset_environment;
  Interrupts interrupts = Interrupts::Default;
  // The child starts with SIGINT held (blocked): one of our own programs,
  // which takes a break that comes while it starts once it can count it,
  // instead of being ended by it.
  bool hold_breaks = false;
};

struct Result {
  bool started = false;
  int exit_code = 0;  // when it ended by itself
  int signal = 0;     // the signal that ended it, 0 when none did
  int error = 0;      // host error number when it could not be started
  // The user's break (SIGINT) came while the child ran: it ended the child,
  // or with Interrupts::ChildOnly it reached the caller.
  bool interrupted = false;
};

// The exit status as DOS programs see it: the exit code, 128 + the signal
// number when a signal ended the child, -1 when it was not started.
int status_code(const Result& result);

// Runs a program (looked up on the host PATH when it has no slash) with the
// given arguments and waits for it.
Result run(const std::vector<std::string>& argv, const Options& options = {});
int run_and_wait(const std::vector<std::string>& argv);

// --- Commands given as DOS text ------------------------------------------------
//
// The text that a code of an item or entry produced (a name, a path) stands
// in a command between these two marks, so that it is never taken for shell
// syntax: whatever its bytes, it reaches the program as one argument, or
// the interpreter as one quoted word, together with the user's text that
// touches it. Neither byte can occur in a DOS name or a Shift-JIS character.
constexpr char CODE_TEXT_BEGIN = '\x01';
constexpr char CODE_TEXT_END = '\x02';
//
// Every word that is a DOS path on a mapped drive (a drive letter and a
// colon, or a backslash) becomes its host path, and so does a bare word that
// is the DOS name of an entry of the current DOS directory whose host name
// differs. A DOS path with wildcards becomes the host paths of the files it
// matches (none: the word stays). Other words are converted from Shift-JIS.

// The arguments of a program: blanks separate words, double quotes group
// them (and are dropped); one host argument per word.
std::vector<std::string> host_arguments(std::string_view dos_tail);

// A command text for the interpreter: the same words in host form, quoted
// for the shell where they need it; quoted words, operators and the blanks
// between words are kept as they are. A command word that names a batch file
// (NAME.BAT, or NAME when the shell has no command NAME and NAME.BAT is in
// the current directory or along PATH, as the DOS interpreter searches) is
// a script the interpreter runs.
std::string host_shell_text(std::string_view dos_text);

// One word for the shell: the text as it is when every character of it is
// one the shell takes literally, else in single quotes.
std::string shell_quote(const std::string& text);

// The interpreter's host program: COMSPEC (a host path, or a DOS path that
// names one), /bin/sh when it is not set.
std::string interpreter_host_path();

// Runs a program named by a DOS path with a DOS argument text, in the host
// directory of the DOS current directory unless the options name one.
Result run_dos_program(const char* dos_path, std::string_view dos_arguments, Options options = {});
// The same for a program whose host path is known already.
Result run_host_program(const std::string& host_path, std::string_view dos_arguments,
                        Options options = {});

// Runs the interpreter with a DOS command tail: "/C text" runs the text,
// anything else is given as its arguments.
Result run_interpreter(std::string_view dos_tail, Options options = {});

// --- The launcher's terminal and signals --------------------------------------------

// Remembers the terminal's settings, to put them back after a child that
// died without restoring them.
void save_terminal();
// Puts back the saved settings and leaves the modes a full-screen program
// sets: the alternate screen, a hidden cursor, keyboard protocol flags.
void restore_terminal();

// While run() waits, a termination or hang-up signal to the caller is passed
// on to the child (which decides), instead of ending the caller; between
// children it ends the caller.
void forward_termination_to_child();
// The termination or hang-up signal that was passed on, 0 when none came:
// the caller is to end once the child has, and start nothing more.
int termination_signal();
// Ends the caller by that signal, as it would have ended without the
// forwarding.
[[noreturn]] void end_by_signal(int signal);

// The host's description of a signal.
std::string signal_description(int signal);

}  // namespace host_process
