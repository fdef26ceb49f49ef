// A program for the launcher tests that starts, hands over and comes back
// as tova does, driven by a script instead of keys.
//
// $TOVA_REQUESTER_SCRIPT holds one action a line; the index of the next one
// lives in SharedState (with the program's name, so that another program
// begins its own script), and a restart goes on where the last run handed
// over:
//   run:TEXT    execute_command(TEXT)
//   filer       switch_to_filer()     browser   switch_to_log_browser()
//   cd:DIR      change the DOS current directory
//   save        save_work_data() without handing over
//   crash       end by SIGKILL
//   end:N       end with exit code N
// A program started as tovad reads $TOVA_REQUESTER_SCRIPT_TOVAD when set;
// one that the launcher brings back after the program it switched to ended
// reads $TOVA_REQUESTER_SCRIPT_RETURN (none: it ends with 0).
// Every start and every action that returns appends a line to
// $TOVA_REQUESTER_LOG. The work buffers carry a pattern; "data=ok" means a
// restart found it again, "data=lost" that it did not.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/handoff/execute.h"
#include "common/handoff/store.h"
#include "common/startup/startup.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "platform/dos.h"
#include "platform/launcher_link.h"

namespace {

void log_line(const std::string& line) {
  const char* path = std::getenv("TOVA_REQUESTER_LOG");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

uint8_t pattern_byte(int buffer, size_t i) { return static_cast<uint8_t>(buffer * 31 + i * 7 + 1); }

void fill_pattern() {
  for (int b = 0; b < WORK_BUFFER_COUNT; ++b) {
    size_t n = work_buffer_size(b);
    for (size_t i = 0; i < n; ++i) settings().buffers[b][i] = pattern_byte(b, i);
  }
}

bool pattern_ok() {
  for (int b = 0; b < WORK_BUFFER_COUNT; ++b) {
    size_t n = work_buffer_size(b);
    for (size_t i = 0; i < n; ++i)
      if (settings().buffers[b][i] != pattern_byte(b, i)) return false;
  }
  return true;
}

const char* backing_name(StoreBacking b) {
  switch (b) {
    case StoreBacking::Ems:
      return "ems";
    case StoreBacking::HeapPages:
      return "pages";
    case StoreBacking::DirectFile:
      return "file";
    case StoreBacking::None:
      break;
  }
  return "none";
}

// A program started under another name (tovad) may have a script of its own
// in TOVA_REQUESTER_SCRIPT_<NAME>.
std::vector<std::string> script(const std::string& name) {
  std::vector<std::string> lines;
  std::string own = "TOVA_REQUESTER_SCRIPT_";
  for (char c : name) own += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  const char* text = std::getenv(own.c_str());
  if (text == nullptr && name != "return") text = std::getenv("TOVA_REQUESTER_SCRIPT");
  std::string s = text ? text : "";
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find('\n', i);
    if (j == std::string::npos) j = s.size();
    lines.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return lines;
}

std::string dos_cwd() {
  char dir[64] = "";
  current_drive_and_dir(dir, sizeof dir);
  return dir;
}

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

}  // namespace

int main(int /*argc*/, char** argv) {
  std::setlocale(LC_CTYPE, "");
  std::string error;
  if (!dos::drives_init(std::getenv("TOVA_DRIVES"), &error)) return 255;
  bool restart = is_restart();
  SharedState& state = *shared_state_acquire();
  if (!restart) {
    state = SharedState{};
    current_drive_and_dir(state.start_dir, sizeof state.start_dir);
  }
  settings() = Settings{};
  settings().smax = static_cast<int16_t>(env_int("TOVA_REQUESTER_SMAX", 10));
  settings().imax = static_cast<int16_t>(env_int("TOVA_REQUESTER_IMAX", 20));
  if (work_buffers_allocate() != 0) return 254;
  std::string data = "-";
  StoreBacking backing = saved_backing();
  if (restart) {
    data = restore_work_data() == 0 && pattern_ok() ? "ok" : "lost";
  } else {
    fill_pattern();
  }
  const char* slash = std::strrchr(argv[0], '/');
  std::string name = slash ? slash + 1 : argv[0];
  HandoffArea* area = handoff_area();
  log_line("start name=" + name + " restart=" + std::to_string(restart ? 1 : 0) +
           " launcher=" + std::to_string(launcher_segment() ? 1 : 0) +
           " marker=" + std::to_string(area ? area->handoff_marker : -1) + " exit=" +
           std::to_string(last_exit_code()) + " step=" + std::to_string(state.macro_pos) +
           " dir=" + dos_cwd() + " data=" + data + " store=" + backing_name(backing));

  bool returning = !restart && launcher_link::started_by_return();
  if (returning) log_line("returning name=" + name);
  std::vector<std::string> actions = script(returning ? std::string("return") : name);
  // Each program goes through its own script from the start.
  if (returning || name.compare(0, sizeof state.list_file - 1, state.list_file) != 0) {
    std::snprintf(state.list_file, sizeof state.list_file, "%.15s", name.c_str());
    state.macro_pos = 0;
  }
  for (;;) {
    size_t step = state.macro_pos;
    if (step >= actions.size()) return 0;
    state.macro_pos = static_cast<uint16_t>(step + 1);
    const std::string& a = actions[step];
    if (a.rfind("run:", 0) == 0) {
      int r = execute_command(a.c_str() + 4);
      log_line("returned " + std::to_string(r) + " exit=" + std::to_string(last_exit_code()) +
               " dir=" + dos_cwd() + " data=" + (pattern_ok() ? "ok" : "lost"));
    } else if (a == "filer") {
      switch_to_filer();
      log_line("switch returned exit=" + std::to_string(last_exit_code()));
    } else if (a == "browser") {
      switch_to_log_browser();
      log_line("switch returned exit=" + std::to_string(last_exit_code()));
    } else if (a.rfind("cd:", 0) == 0) {
      dos::change_dir(a.c_str() + 3);
    } else if (a == "save") {
      int r = save_work_data();
      log_line("saved " + std::to_string(r) + " " + backing_name(saved_backing()));
    } else if (a == "crash") {
      std::raise(SIGKILL);
    } else if (a.rfind("end:", 0) == 0) {
      return std::atoi(a.c_str() + 4);
    }
  }
}
