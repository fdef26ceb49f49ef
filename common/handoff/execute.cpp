#include "common/handoff/execute.h"

#include <cstdlib>
#include <cstring>

#include "common/handoff/paths.h"
#include "common/handoff/store.h"
#include "common/state/launcher_block.h"
#include "common/state/shared_state.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "common/ui/dialogs.h"
#include "common/ui/fkey_line.h"
#include "common/ui/screen.h"
#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/launcher_link.h"
#include "platform/process.h"
#include "platform/run_state.h"
#include "platform/screen.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether the byte c occurs in the text outside two-byte characters.
bool contains_byte(const std::string& text, char c) {
  for (size_t i = 0; i < text.size(); i += sjis::char_length(text.data(), i, text.size()))
    if (text[i] == c) return true;
  return false;
}

size_t find_byte(const std::string& text, char c) {
  for (size_t i = 0; i < text.size(); i += sjis::char_length(text.data(), i, text.size()))
    if (text[i] == c) return i;
  return std::string::npos;
}

std::string absolute(const std::string& path) {
  char full[PATH_BUFFER_BYTES] = "";
  make_path(full, path.c_str(), nullptr);
  return full[0] ? full : path;
}

struct ProgramEnding {
  ProgramEnd end = std::exit;
  // The log-browser key of a filer that the shell waits for.
  bool quit_asked = false;
};
ProgramEnding& ending() { return run::state<ProgramEnding>(); }

[[noreturn]] void end_for_launcher() {
  launcher_link::record_working_directory();
  ending().end(0);
  std::exit(0);
}

// The command through the interpreter as our child, the screen lent to it.
int run_as_child(const CommandPlan& plan) {
  if (plan.kind == REQUEST_PROGRAM && plan.program_path.empty()) {
    // The interpreter would take the first argument for the program.
    error_box(text::MSG_COMMAND_NOT_FOUND);
    return -1;
  }
  SharedState& state = shared_state();
  if (vram::is_open()) vram::suspend();
  vram::console_puts("\x1b[2J\r\n");
  bool saved = save_work_data() == 0;
  // The program's path is a name of the archive's as much as a code's text.
  std::string line = plan.kind == REQUEST_PROGRAM
                         ? host_process::CODE_TEXT_BEGIN + plan.program_path +
                               host_process::CODE_TEXT_END + " " + plan.arguments
                         : plan.text;
  host_process::Result result = host_process::run_interpreter("/C " + line);
  note_exit_code(result.started ? host_process::status_code(result) : 127);
  // A child ended by the user's break: the break is ours too, even when it
  // did not reach us, so that a macro that ran the command ends.
  if (result.interrupted) ctrl_break::note();
  if (state.run_flags & RUN_PAUSE_AFTER) {
    console::puts(text::MSG_PRESS_ANY_KEY_AFTER);
    keyboard::console_wait_key();
    state.run_flags &= static_cast<uint8_t>(~RUN_PAUSE_AFTER);
  }
  // The buffers never left memory; the restore only gives the store back.
  if (saved) restore_work_data(RestoreFailure::KeepBuffers);
  screen_redraw();
  return 0;
}

// The other program as our child: from a fresh start, since nothing can be
// handed over, with this program's screen back afterwards. Our own programs
// read the configuration in use, which a fresh start in another directory
// would not find.
// Set for a filer that the shell runs as its child: there is no launcher to
// hand the shell its work back, so the log-browser key without a log
// browser just ends the filer, and the shell waiting for it comes back.
constexpr char SHELL_WAITS_VARIABLE[] = "TOVA_SHELL_WAITS";

void run_program_as_child(const std::string& path, bool ours, bool shell_waits) {
  if (vram::is_open()) vram::suspend();
  const char* cfg = shared_state().cfg_path;
  std::string host;
  host_process::Result result;
  if (ours && cfg[0] != '\0' && dos::program_host_path(path.c_str(), &host)) {
    host_process::Options options;
    if (shell_waits)
      options.set_environment.emplace_back(SHELL_WAITS_VARIABLE, "1");
    else
      options.unset_environment.emplace_back(SHELL_WAITS_VARIABLE);
    result = host_process::run({host, "/C" + sjis::to_utf8(cfg)}, options);
  } else
    result = host_process::run_dos_program(path.c_str(), "");
  note_exit_code(result.started ? host_process::status_code(result) : 127);
  screen_redraw();
}

// What the launcher is to start for a switch: the program found in the
// current directory or along PATH, else the name in the start directory.
// True when it was found.
bool next_program_path(const char* name, std::string* path) {
  char found[PATH_BUFFER_BYTES] = "";
  // A path that next_program cannot hold whole would name another file.
  if (find_on_path(name, "PATH", found) == 0 && std::strlen(found) < NEXT_PROGRAM_BYTES) {
    *path = found;
    return true;
  }
  *path = shared_state().start_dir;
  if (path->empty() || path->back() != '\\' || sjis::is_trail_at(path->c_str(), path->size() - 1))
    *path += '\\';
  *path += name;
  return false;
}

// The end of a program that leaves the terminal to the next one, as a
// switch does.
[[noreturn]] void end_leaving_the_screen() {
  fkey_definitions(2);
  fkey_system_line(1);
  ending().end(0);
  std::exit(0);
}

void switch_to(const std::string& path, bool ours, bool clears_pause, uint8_t opener) {
  SharedState& state = shared_state();
  state.view_flags = static_cast<uint16_t>(state.view_flags | VIEW_REFRESH);
  HandoffArea* area = handoff_area();
  // Without the launcher there is nowhere to hand over to, and handing over
  // without the work data saved would lose it.
  if (area == nullptr || save_work_data() != 0) {
    // Only the shell's switch to the filer names the shell as the opener.
    bool filer = opener == FILER_OPENER_SHELL || opener == FILER_OPENER_SHELL_START;
    run_program_as_child(path, ours, filer);
    return;
  }
  state.filer_opener = opener;
  std::memset(area->next_program, 0, sizeof area->next_program);
  sjis::copy(area->next_program, path.c_str(), sizeof area->next_program - 1);
  if (clears_pause) state.run_flags &= static_cast<uint8_t>(~RUN_PAUSE_AFTER);
  area->handoff_marker = MARKER_REQUEST;
  area->request_kind = REQUEST_SWITCH;
  launcher_link::record_next_program_is_ours(ours);
  fkey_definitions(2);
  fkey_system_line(1);
  end_for_launcher();
}

void switch_to_the_filer(uint8_t opener) {
  SharedState& state = shared_state();
  // The filer's quit brings the shell back to the place kept here; a switch
  // that the filer key did not prepare (KYRA of another key) comes back to
  // the place as KYRA left it.
  uint8_t before = state.filer_opener;
  if (before != FILER_OPENER_FILER_KEY) keep_shell_view();
  std::string path;
  next_program_path("TOVAD.EXE", &path);
  switch_to(path, true, false, opener);
  // The filer ran as our child: the filer key takes its place back itself.
  state.filer_opener = before == FILER_OPENER_FILER_KEY ? before : FILER_OPENER_NONE;
}

}  // namespace

namespace {

// Where the command's first word ends. Its first byte is always part of it,
// a blank included; so is a code's text, blanks and all.
size_t end_of_first_word(const std::string& rest) {
  bool in_code = false;
  size_t end = 0;
  do {
    if (rest[end] == host_process::CODE_TEXT_BEGIN) in_code = true;
    if (rest[end] == host_process::CODE_TEXT_END) in_code = false;
    end += sjis::char_length(rest.data(), end, rest.size());
  } while (end < rest.size() && (in_code || !is_blank(rest[end])));
  return end;
}

// The program is looked up by the word's DOS text, in capitals.
std::string dos_word(const std::string& word_text) {
  std::string word;
  for (char c : word_text)
    if (c != host_process::CODE_TEXT_BEGIN && c != host_process::CODE_TEXT_END) word += c;
  sjis::upper_in_place(word.data());
  return word;
}

// A word with its extension: a batch file for the interpreter, else the
// program itself (its path "" when it is not found).
void plan_named_file(const std::string& word, size_t dot, bool has_path, CommandPlan* plan) {
  if (word.compare(dot, 4, ".BAT") == 0) {
    plan->kind = REQUEST_INTERPRETER;
    return;
  }
  plan->kind = REQUEST_PROGRAM;
  if (has_path) {
    plan->program_path = absolute(word);
  } else {
    char found[PATH_BUFFER_BYTES] = "";
    if (find_on_path(word.c_str(), "PATH", found) == 0) plan->program_path = found;
  }
}

// A word without an extension: the first of .BAT, .COM and .EXE found.
int plan_searched_file(const std::string& word, bool has_path, CommandPlan* plan) {
  for (const char* ext : {".BAT", ".COM", ".EXE"}) {
    std::string candidate = word + ext;
    std::string path;
    if (has_path) {
      if (!dos::entry_or_program_exists(candidate.c_str())) continue;
      path = absolute(candidate);
    } else {
      char found[PATH_BUFFER_BYTES] = "";
      if (find_on_path(candidate.c_str(), "PATH", found) != 0) continue;
      path = found;
    }
    if (std::strcmp(ext, ".BAT") == 0) {
      plan->kind = REQUEST_INTERPRETER;
    } else {
      plan->kind = REQUEST_PROGRAM;
      plan->program_path = path;
    }
    return 0;
  }
  return -1;
}

}  // namespace

int plan_command(const char* text, CommandPlan* plan) {
  *plan = CommandPlan{};
  // The search looks at each directory once, however many names it tries.
  dos::OneLook look;
  const char* p = text ? text : "";
  if (*p == '@') {
    plan->pause_after = true;
    ++p;
  }
  if (*p == '\0') return -1;
  std::string rest = p;
  size_t end = end_of_first_word(rest);
  std::string arguments = end < rest.size() ? rest.substr(end + 1) : "";
  std::string word = dos_word(rest.substr(0, end));
  if (word.empty()) return -1;
  plan->text = rest[0] == '!' ? rest.substr(1) : rest;
  plan->arguments = arguments;
  bool has_path = (word.size() >= 2 && word[1] == ':') || contains_byte(word, '\\');

  // Only the user's own "!" asks for the interpreter, not a name's.
  if (rest[0] == '!') {
    plan->kind = REQUEST_INTERPRETER;
    return 0;
  }
  size_t dot = find_byte(word, '.');
  if (dot != std::string::npos) {
    plan_named_file(word, dot, has_path, plan);
    return 0;
  }
  return plan_searched_file(word, has_path, plan);
}

int execute_command(const char* text) {
  SharedState& state = shared_state();
  CommandPlan plan;
  int planned = plan_command(text, &plan);
  if (plan.pause_after) state.run_flags |= RUN_PAUSE_AFTER;
  if (planned != 0) {
    error_box(text::MSG_COMMAND_NOT_FOUND);
    return -1;
  }
  HandoffArea* area = handoff_area();
  std::string tail = plan.kind == REQUEST_PROGRAM ? plan.arguments : "/C " + plan.text;
  // A tail cut short would run another command than the one asked for; such
  // a command runs as our child, where the tail has no limit.
  if (area == nullptr || tail.size() > TAIL_MAX_CHARS || save_work_data() != 0)
    return run_as_child(plan);

  if (plan.kind == REQUEST_PROGRAM) {
    std::memset(area->program_path, 0, sizeof area->program_path);
    sjis::copy(area->program_path, plan.program_path.c_str(), sizeof area->program_path - 1);
    // The search has just read the directories: finding the host path here
    // costs nothing, and spares the launcher reading them again.
    std::string host;
    if (dos::program_host_path(area->program_path, &host))
      launcher_link::record_program_host_path(area->program_path, host);
  }
  area->tail_length = static_cast<uint8_t>(tail.size());
  std::memcpy(area->tail_text, tail.c_str(), tail.size());
  area->tail_text[tail.size()] = '\r';
  area->request_kind = plan.kind;
  area->handoff_marker = MARKER_REQUEST;
  screen_stop();
  end_for_launcher();
}

void switch_to_filer() { switch_to_the_filer(FILER_OPENER_SHELL); }

void switch_to_filer_at_start() { switch_to_the_filer(FILER_OPENER_SHELL_START); }

void set_program_end_for_test(ProgramEnd end) { ending().end = end ? end : std::exit; }

bool log_browser_reachable() {
  dos::OneLook look;
  std::string path;
  if (next_program_path("TOVAL.EXE", &path)) return true;
  const SharedState& s = shared_state();
  bool from_shell =
      s.filer_opener == FILER_OPENER_SHELL || s.filer_opener == FILER_OPENER_SHELL_START;
  if (handoff_area() != nullptr ? from_shell
                                : dos::getenv(SHELL_WAITS_VARIABLE).value_or("") == "1")
    return true;
  std::string host;
  return next_program_path("TOVA.EXE", &path) || dos::program_host_path(path.c_str(), &host);
}

void switch_to_log_browser() {
  std::string path;
  if (next_program_path("TOVAL.EXE", &path)) {
    switch_to(path, false, true, shared_state().filer_opener);
    return;
  }
  // No log browser: the list shell instead, so that the key always leads
  // somewhere. The shell that opened this filer takes its work back, or,
  // where this filer is its child, comes back as the filer ends.
  if (hand_back_to_shell()) end_leaving_the_screen();
  if (handoff_area() == nullptr && dos::getenv(SHELL_WAITS_VARIABLE).value_or("") == "1") {
    ending().quit_asked = true;
    return;
  }
  SharedState& state = shared_state();
  // Any other shell starts with its list chosen and loaded, as afresh: the
  // tables it would find hold none.
  state.list_dir[0] = '\0';
  set_list_level(state, 0);
  state.tag_count = 0;
  state.tag_scan = 0;
  state.tag_run_active = 0;
  state.filer_opener = FILER_OPENER_NONE;
  next_program_path("TOVA.EXE", &path);
  switch_to(path, true, true, FILER_OPENER_NONE);
}

bool quit_asked() { return ending().quit_asked; }

void keep_shell_view() {
  SharedState& s = shared_state();
  s.shell_view.section_top = s.section_top;
  s.shell_view.section_row = s.section_row;
  s.shell_view.item_top = s.item_top;
  s.shell_view.item_row = s.item_row;
  s.shell_view.view_flags = s.view_flags;
  s.filer_opener = FILER_OPENER_FILER_KEY;
}

void take_back_shell_view() {
  SharedState& s = shared_state();
  uint8_t opener = s.filer_opener;
  s.filer_opener = FILER_OPENER_NONE;
  if (opener == FILER_OPENER_NONE) return;
  s.section_top = s.shell_view.section_top;
  s.section_row = s.shell_view.section_row;
  s.item_top = s.shell_view.item_top;
  s.item_row = s.shell_view.item_row;
  constexpr uint16_t KEPT = VIEW_LIST_LEVEL_MASK | VIEW_BTYPE_MASK;
  s.view_flags = static_cast<uint16_t>((s.view_flags & ~KEPT) | (s.shell_view.view_flags & KEPT));
  if (opener == FILER_OPENER_FILER_KEY) return;
  // The counts are the filer's: the shell's tags went when it handed over,
  // and none of the filer's runs goes on here.
  s.tag_count = 0;
  s.tag_scan = 0;
  s.tag_run_active = 0;
  s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
  set_run_mode(s, 0);
  if (opener == FILER_OPENER_SHELL_START) {
    // The shell handed over before it had a list: it chooses and loads one.
    s.list_dir[0] = '\0';
    set_list_level(s, 0);
  }
}

bool hand_back_to_shell() {
  SharedState& s = shared_state();
  bool from_shell =
      s.filer_opener == FILER_OPENER_SHELL || s.filer_opener == FILER_OPENER_SHELL_START;
  if (!from_shell || handoff_area() == nullptr) return false;
  // Unsaved, the shell comes back afresh: still the shell, with its list.
  return save_work_data() == 0;
}
