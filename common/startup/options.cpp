/*
 * Applies the command line to the shared state and prints the texts that answer it. parse_options
 * converts each argument to Shift-JIS and handles them from left to right, stopping at the first
 * that asks for help or the version or is refused; what earlier arguments set stays set. The start
 * macro is kept in a static buffer here, which start_macro_text hands out after parsing.
 */
#include "common/startup/options.h"

#include <cstring>
#include <string>

#include "common/handoff/paths.h"
#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "platform/console.h"
#include "platform/encoding.h"

namespace {

// The two extra bytes hold the leading "(" and the terminator.
char g_start_macro[START_MACRO_NAME_BYTES + 2] = {};

// Each console write of the usage text is followed by one more line end.
void write_spaced(const char* line) {
  console::puts(line);
  console::puts("\n");
}

std::string as_sjis(const char* argument) {
  std::string out;
  if (sjis::from_utf8(argument, &out, true)) return out;
  return argument;  // not UTF-8 (or nothing Shift-JIS can hold): take the bytes as they are
}

bool set_cfg_path(SharedState& state, const std::string& name) {
  if (name.empty()) return false;
  char full[PATH_BUFFER_BYTES] = "";
  make_path(full, nullptr, name.c_str());
  size_t n = std::strlen(full);
  // An empty result counts as failure, and a path over the limit is refused rather than cut;
  // cfg_path is then left as it was. The copy below takes n + 1 bytes to include the terminator.
  if (n == 0 || n > CFG_PATH_CHARS) return false;
  std::memcpy(state.cfg_path, full, n + 1);
  return true;
}

}  // namespace

OptionsResult parse_options(ProgramKind kind, int argc, const char* const* argv) {
  SharedState& state = shared_state();
  g_start_macro[0] = '\0';
  for (int i = 0; i < argc; ++i) {
    std::string argument = as_sjis(argv[i]);
    // What every Linux program answers, beside the letters of the command line.
    if (argument == "--help") return OptionsResult::Usage;
    if (argument == "--version") return OptionsResult::Version;
    // With at least two characters, the letter at index 1 exists and substr(2) is valid, giving an
    // empty value for "/S".
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
      return OptionsResult::Error;
    // A value must follow its letter directly: "/C" with the name as a separate argument has an
    // empty value and is an error.
    std::string value = argument.substr(2);
    switch (argument[1]) {
      case '?':
        return OptionsResult::Usage;
      case 'H':
      case 'h':
        if (!value.empty()) return OptionsResult::Error;
        return OptionsResult::Usage;
      case 'A':
      case 'a':
        // A longer name would be cut into another macro's name.
        if (value.empty() || value.size() > START_MACRO_NAME_BYTES) return OptionsResult::Error;
        state.run_flags |= RUN_AUTO_MACRO;
        // "/Amenu" stores "(menu". A second /A starts the text afresh, so the last name wins.
        std::strcpy(g_start_macro, "(");
        std::strcat(g_start_macro, value.c_str());
        break;
      case 'S':
      case 's':
        state.run_flags |= RUN_SILENT;
        break;
      case 'Q':
      case 'q':
        state.run_flags |= RUN_QUIT_AFTER_AUTO;
        break;
      case 'L':
      case 'l':
        set_selected_list(state, SELECTED_LIST_ASK);
        break;
      case 'C':
      case 'c':
        if (!set_cfg_path(state, value)) return OptionsResult::Error;
        break;
      case 'F':
      case 'f':
        // The filer has nothing to switch to, so /F is an error there.
        if (kind != ProgramKind::Shell) return OptionsResult::Error;
        state.view_flags = static_cast<uint16_t>(state.view_flags | VIEW_START_FILER);
        break;
      default:
        return OptionsResult::Error;
    }
  }
  return OptionsResult::Run;
}

const char* start_macro_text() { return g_start_macro; }

void print_usage() {
  for (const text::SjisText* line :
       {&text::TEXT_BANNER, &text::TEXT_USAGE_1, &text::TEXT_USAGE_2, &text::TEXT_USAGE_3,
        &text::TEXT_USAGE_4, &text::TEXT_USAGE_5, &text::TEXT_USAGE_6})
    write_spaced(*line);
}

void print_version() { console::puts(text::TEXT_BANNER); }

void print_option_error() {
  write_spaced(text::TEXT_BANNER);
  write_spaced(text::MSG_OPTION_ERROR);
}
