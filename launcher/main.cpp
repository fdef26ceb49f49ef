#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/text/messages.h"
#include "launcher/launcher.h"
#include "platform/console.h"
#include "platform/run_state.h"

namespace {

const char HELP[] =
    "Usage: tovarun [-e PAGES] PROGRAM [ARGUMENTS...]\n"
    "Starts PROGRAM (tova or tovad) with its arguments and carries out the\n"
    "commands it hands over: a command runs while the program is gone, and the\n"
    "program comes back where it was. Options come before PROGRAM:\n"
    "  -e PAGES, -ePAGES, --ems-pages=PAGES\n"
    "              EMS pages of 16 KiB offered for the work data, 0 to 2048\n"
    "              (default 16; 0: the work data goes to a temporary file)\n"
    "  --          what follows is PROGRAM, even when it begins with -\n"
    "  -h, --help  this help (also /H and /? as the only argument)\n"
    "  --version   the version line\n"
    "\n"
    "PROGRAM finds its TOVA.CFG as when it is started alone (see tova --help),\n"
    "from the current directory, and keeps the one it found at every start\n"
    "after a command.\n"
    "\n"
    "Environment:\n"
    "  TOVA_DRIVES  the drive map, by which tovarun also turns the DOS paths of\n"
    "               the commands into host paths (see tova --help)\n"
    "  TMP, TMPDIR  where the work data's temporary file goes (else /tmp)\n"
    "  COMSPEC      the command interpreter of command lines (else /bin/sh)\n"
    "\n"
    "Exit status: PROGRAM's own when it ends; 128+N when signal N ended it;\n"
    "2 a bad option or no PROGRAM; 255 when tovarun cannot start it.\n";

const char SHORT_USAGE[] =
    "usage: tovarun [-e PAGES] PROGRAM [ARGUMENTS...]\n"
    "Try 'tovarun --help' for more.\n";

constexpr int EXIT_BAD_OPTION = 2;

// The forms every program of TOVA answers; /H and /? only where a program
// name would stand, as no program is called that.
bool asks_for_help(const char* argument) {
  for (const char* form : {"-h", "--help", "/H", "/h", "/?", "-?"})
    if (std::strcmp(argument, form) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Static, so that an exit() from deep inside the program ends it as well.
  static run::Run program_run;
  std::setlocale(LC_CTYPE, "");
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    console::puts(text::TEXT_BANNER);
    return 0;
  }
  if (argc >= 2 && asks_for_help(argv[1])) {
    std::fputs(HELP, stdout);
    return 0;
  }
  // The command line is looked at here so that a bad one ends as with any
  // Linux tool; the launcher then reads the same line again.
  LauncherOptions options;
  std::string error;
  if (parse_launcher_options(argc, argv, &options, &error) != 0) {
    std::fprintf(stderr, "tovarun: %s\n%s", error.c_str(), SHORT_USAGE);
    return EXIT_BAD_OPTION;
  }
  if (options.help) {
    std::fputs(HELP, stdout);
    return 0;
  }
  return launcher_main(argc, argv);
}
