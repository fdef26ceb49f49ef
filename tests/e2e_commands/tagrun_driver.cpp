// tova_tagrun: the list shell's start-up, command layer and item codes with
// a headless screen and a scripted keyboard instead of the list screen, for
// the tests of runs over tagged items as whole processes, under a real
// tovarun or without it.
//
// Its main loop, at the fresh start, puts five items of a directory section
// C:\ARC\DATA (A.TXT, B.TXT, C.DOC, D.TXT, and E.TXT without a file) into
// the table, tags those of TAGRUN_TAGS ("0,2,3"), and starts TAGRUN_RUN
// ("string": run_command_string, "enter": run_item_command mode 0, "enterN"
// mode N - 1) with
// TAGRUN_COMMAND on item TAGRUN_ITEM. Every start appends "start N" to
// TAGRUN_LOG; when the loop is reached again (the run is over), it appends
// the state the run left. TAGRUN_SHIFT_AT=N holds SHIFT down at start N.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/command/run.h"
#include "common/startup/startup.h"
#include "common/state/shared_state.h"
#include "platform/dos.h"
#include "platform/headless_screen.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "shell/item_codes.h"
#include "shell/list_model.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void log_line(const std::string& line) {
  std::ofstream(env("TAGRUN_LOG"), std::ios::app) << line << "\n";
}

int starts_so_far() {
  std::ifstream in(env("TAGRUN_LOG"));
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.rfind("start ", 0) == 0) ++n;
  return n;
}

void fill_table() {
  SharedState& st = shared_state();
  // As the list shell does, the list directory becomes current.
  std::strcpy(st.list_dir, "C:\\ARC");
  dos::change_dir("C:\\ARC");
  SectionRec& sec = list_sections()[0];
  sec.kind = SECT_DIR;
  std::strcpy(sec.path, "DATA");
  std::strcpy(sec.title, "DATA");
  const char* names[] = {"A.TXT", "B.TXT", "C.DOC", "D.TXT", "E.TXT"};
  sec.set_view_first(0, 0);
  sec.set_view_count(0, 5);
  for (int i = 0; i < 5; ++i) {
    ItemRec& item = list_items()[allocate_item()];
    item.flags = static_cast<uint16_t>(ITEM_USED | (i < 4 ? ITEM_PRESENT : 0));
    set_item_family(item, 1);
    item.section = 0;
    std::strcpy(item.payload.dir.name, names[i]);
  }
  std::stringstream tags(env("TAGRUN_TAGS"));
  std::string n;
  int count = 0;
  while (std::getline(tags, n, ',')) {
    if (n.empty()) continue;
    set_flag(list_items()[std::atoi(n.c_str())], ITEM_TAGGED, true);
    ++count;
  }
  st.tag_count = static_cast<uint16_t>(count);
}

void report() {
  const SharedState& st = shared_state();
  std::string tagged;
  for (int i = 0; i < item_max(); ++i)
    if (has_flag(list_items()[i], ITEM_TAGGED))
      tagged += (tagged.empty() ? "" : ",") + std::to_string(i);
  char line[256];
  std::snprintf(line, sizeof line,
                "end tag_count=%d tag_run_active=%d run_mode=%d tag_run=%d tagged=%s",
                static_cast<int>(st.tag_count), st.tag_run_active, run_mode(st),
                (st.run_flags2 & RUN2_TAG_RUN) ? 1 : 0, tagged.empty() ? "-" : tagged.c_str());
  log_line(line);
}

int driver_loop() {
  if (shared_state().list_dir[0] == '\0') {
    fill_table();
    int item = std::atoi(env("TAGRUN_ITEM").c_str());
    std::string command = env("TAGRUN_COMMAND");
    std::string how = env("TAGRUN_RUN");
    if (how.rfind("enter", 0) == 0)
      run_item_command(how == "enter" ? 0 : how[5] - '1', item);
    else
      run_command_string(command.c_str(), item);
  }
  report();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int start = starts_so_far() + 1;
  log_line("start " + std::to_string(start));
  vram::use_backend(vram::Backend::Headless);
  headless_screen::set_terminal_size(80, 25);
  keyboard::headless::reset();
  if (std::atoi(env("TAGRUN_SHIFT_AT").c_str()) == start)
    keyboard::headless::set_shift_state(keyboard::SHIFT_SHIFT);
  Program driver;
  driver.main_loop = driver_loop;
  driver.commands = &shell_command_hooks();
  return program_main(&driver, argc - 1, argv + 1);
}
