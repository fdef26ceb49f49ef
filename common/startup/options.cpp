#include "common/startup/options.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/handoff/paths.h"
#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/run_state.h"

namespace {

struct StartMacro {
  char text[START_MACRO_NAME_BYTES + 2] = {};
};
char* start_macro() { return run::state<StartMacro>().text; }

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

// "/a//b/./c/../d" as "/a/b/d", the form that drive roots are compared with.
std::string normalised(std::string_view host) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < host.size()) {
    size_t j = host.find('/', i);
    if (j == std::string_view::npos) j = host.size();
    std::string_view part = host.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (std::string_view part : parts) out += "/" + std::string(part);
  return out.empty() ? "/" : out;
}

bool on_a_drive(const std::string& path) {
  for (int d = 0; d < dos::last_drive(); ++d) {
    if (!dos::drive_is_mapped(d)) continue;
    std::string root = dos::drive_root(d);
    if (root == "/") return true;
    if (path.compare(0, root.size(), root) == 0 &&
        (path.size() == root.size() || path[root.size()] == '/'))
      return true;
  }
  return false;
}

// "C=/home/ann;Z=/": what the user can compare the path with.
std::string drive_list() {
  std::string out;
  for (int d = 0; d < dos::last_drive(); ++d) {
    if (!dos::drive_is_mapped(d)) continue;
    if (!out.empty()) out += ";";
    out += std::string(1, static_cast<char>('A' + d)) + "=" + dos::drive_root(d);
  }
  return out;
}

// A /C value that begins with / or ~: the host file it names, through the
// drive whose root holds it, or why it cannot be taken. A file that is not
// there is named as the user wrote it (with ~ expanded), which says more
// than the DOS form of its directory would.
OptionsResult set_host_cfg_path(SharedState& state, const char* given) {
  std::string host = given;
  if (given[0] == '~') {
    if (given[1] != '\0' && given[1] != '/') {
      console::error_printf(text::MSG_CFG_TILDE_USER, as_sjis(given).c_str());
      return OptionsResult::Refused;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      console::error_printf(text::MSG_CFG_NO_HOME, as_sjis(given).c_str());
      return OptionsResult::Refused;
    }
    host = std::string(home) + (given + 1);
  }
  std::string shown = as_sjis(host.c_str());
  std::string dos_path;
  if (!dos::from_host_path(host, &dos_path)) {
    if (on_a_drive(normalised(host))) {
      console::error_printf(text::MSG_CFG_NOT_FOUND, shown.c_str());
    } else {
      console::error_printf(text::MSG_CFG_OFF_DRIVES, shown.c_str(),
                            as_sjis(drive_list().c_str()).c_str());
    }
    return OptionsResult::Refused;
  }
  if (dos_path.size() > CFG_PATH_CHARS) {
    console::error_printf(text::MSG_CFG_PATH_TOO_LONG, shown.c_str(), dos_path.c_str(),
                          static_cast<int>(dos_path.size()), CFG_PATH_CHARS);
    return OptionsResult::Refused;
  }
  std::memcpy(state.cfg_path, dos_path.c_str(), dos_path.size() + 1);
  return OptionsResult::Run;
}

}  // namespace

OptionsResult parse_options(ProgramKind kind, int argc, const char* const* argv) {
  SharedState& state = shared_state();
  char* start = start_macro();
  start[0] = '\0';
  for (int i = 0; i < argc; ++i) {
    std::string argument = as_sjis(argv[i]);
    // What every Linux program answers, beside the letters of the command line.
    if (argument == "--help") return OptionsResult::Help;
    if (argument == "--version") return OptionsResult::Version;
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
      return OptionsResult::Error;
    std::string value = argument.substr(2);
    switch (argument[1]) {
      case '?':
        return OptionsResult::Usage;
      case 'H':
      case 'h':
        if (!value.empty()) return OptionsResult::Error;
        return OptionsResult::Help;
      case 'A':
      case 'a':
        // A longer name would be cut into another macro's name.
        if (value.empty() || value.size() > START_MACRO_NAME_BYTES) return OptionsResult::Error;
        state.run_flags |= RUN_AUTO_MACRO;
        std::strcpy(start, "(");
        std::strcat(start, value.c_str());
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
        if (value[0] == '/' || value[0] == '~') {
          // The host bytes as given: the Shift-JIS form is for DOS paths.
          OptionsResult host = set_host_cfg_path(state, argv[i] + 2);
          if (host != OptionsResult::Run) return host;
        } else if (!set_cfg_path(state, value)) {
          return OptionsResult::Error;
        }
        break;
      case 'F':
      case 'f':
        if (kind != ProgramKind::Shell) return OptionsResult::Error;
        state.view_flags = static_cast<uint16_t>(state.view_flags | VIEW_START_FILER);
        break;
      default:
        return OptionsResult::Error;
    }
  }
  return OptionsResult::Run;
}

const char* start_macro_text() { return start_macro(); }

void print_usage() {
  console::Stream before = console::set_stream(console::Stream::Out);
  for (const text::SjisText* line :
       {&text::TEXT_BANNER, &text::TEXT_USAGE_1, &text::TEXT_USAGE_2, &text::TEXT_USAGE_D,
        &text::TEXT_USAGE_3, &text::TEXT_USAGE_4, &text::TEXT_USAGE_5, &text::TEXT_USAGE_6})
    write_spaced(*line);
  console::set_stream(before);
}

void print_help(ProgramKind kind) {
  console::Stream before = console::set_stream(console::Stream::Out);
  console::puts(text::TEXT_BANNER);
  console::puts(kind == ProgramKind::Shell ? text::TEXT_HELP_TOVA : text::TEXT_HELP_TOVAD);
  console::puts(text::TEXT_HELP_SHARED);
  console::set_stream(before);
}

void print_version() {
  console::Stream before = console::set_stream(console::Stream::Out);
  console::puts(text::TEXT_BANNER);
  console::set_stream(before);
}

void print_option_error() {
  console::Stream before = console::set_stream(console::Stream::Err);
  write_spaced(text::TEXT_BANNER);
  write_spaced(text::MSG_OPTION_ERROR);
  console::set_stream(before);
}
