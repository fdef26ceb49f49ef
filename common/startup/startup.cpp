#include "common/startup/startup.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/command/command_hooks.h"
#include "common/handoff/execute.h"
#include "common/handoff/paths.h"
#include "common/handoff/store.h"
#include "common/macro/macro.h"
#include "common/startup/command_keys.h"
#include "common/startup/config.h"
#include "common/startup/key_notation.h"
#include "common/startup/later_steps.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/messages.h"
#include "common/text/sjis.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/launcher_link.h"

namespace {

void find_config(SharedState& state) {
  char found[PATH_BUFFER_BYTES] = "";
  if (find_on_path(CONFIG_FILE_NAME, "PATH", found) != 0) return;
  char full[PATH_BUFFER_BYTES] = "";
  make_path(full, found, nullptr);
  // A path that does not fit stays unknown; the reader then says so.
  if (std::strlen(full) < sizeof state.cfg_path) std::strcpy(state.cfg_path, full);
}

void return_to_start_dir(const SharedState& state) {
  if (state.start_dir[0] < 'A' || state.start_dir[0] > 'Z' || state.start_dir[1] != ':') return;
  dos::set_drive(state.start_dir[0] - 'A');
  dos::change_dir(state.start_dir[2] != '\0' ? state.start_dir + 2 : "\\");
}

// A fresh filer shows the directory it was started in.
void show_start_dir_in_filer(const SharedState& state) { set_filer_path(state.start_dir); }

// The launcher brought this program back because the one it had switched
// to ended by itself, and that one left the work data for it (the filer that
// the shell opened, or this filer's own from before the log browser): it
// goes on from there as after a restart.
bool back_with_work_data() {
  return launcher_link::started_by_return() && saved_backing() != StoreBacking::None;
}

void restart_path(const Program& program, SharedState& state) {
  ProgramKind kind = program.kind;
  bool restored = startup_step::restore_work_data() == 0;
  if (kind == ProgramKind::Shell) take_back_shell_view();
  if (!restored) {
    // The tables are gone but the list in force is not: the shell chooses
    // and loads it again, as at a fresh start, instead of showing an empty
    // list that it takes for loaded. A relative list directory is taken
    // from where the program was first started, not where the command left it.
    return_to_start_dir(state);
    state.list_dir[0] = '\0';
    set_list_level(state, 0);
    if (kind == ProgramKind::Filer) show_start_dir_in_filer(state);
  }
  if (program.take_copy_answer != nullptr) program.take_copy_answer(state.copy_answer);
  if (startup_step::shift_held() && state.tag_count != 0 && state.tag_run_active) {
    state.run_flags &= static_cast<uint8_t>(~RUN_MACRO_RUNNING);
    set_run_mode(state, 0);
  }
  state.run_flags2 &= static_cast<uint8_t>(~RUN2_USER_STARTED);
  if (state.run_flags & RUN_MACRO_RUNNING) startup_step::resume_macro();
  if (state.run_flags2 & RUN2_TAG_RUN) startup_step::finish_tag_step();
  int mode = run_mode(state);
  if (mode == RUN_MODE_COMMAND_STRING) {
    if (state.run_flags2 & RUN2_TAG_RUN) startup_step::continue_command_string();
  } else if (mode != 0) {
    startup_step::continue_item_command();
  }
  state.run_flags2 &= static_cast<uint8_t>(~RUN2_TAG_RUN);
}

void fresh_path(const Program& program, SharedState& state) {
  ProgramKind kind = program.kind;
  work_buffers_clear();
  if (state.run_flags & RUN_AUTO_MACRO) {
    if (!(state.run_flags & RUN_SILENT)) {
      startup_step::screen_up(program);
      startup_step::draw_screen_once(program);
    }
    // Named on the command line and perhaps run unattended: it asks no
    // delete question.
    state.run_flags2 |= RUN2_DELETE_ASKED;
    startup_step::call_start_macro(start_macro_text());
  }
  if (kind == ProgramKind::Filer) show_start_dir_in_filer(state);
  if (kind == ProgramKind::Shell && (state.view_flags & VIEW_START_FILER)) {
    current_drive_and_dir(state.list_dir, sizeof state.list_dir);
    startup_step::start_filer();
    // The filer ran as our child: the list is still to be chosen and loaded.
    state.list_dir[0] = '\0';
  }
}

// What a start that goes on returns from the steps below, which otherwise
// give the program's exit code.
constexpr int GO_ON = -1;

// The command hooks and the macro interpreter of this program, the
// terminal's locale and the drives.
int prepare_process(const Program& program) {
  set_command_hooks(program.commands);
  macro::install_interpreter({read_command_key, key_spec::parse});
  // The console writes in the terminal's encoding, which the locale names.
  std::setlocale(LC_CTYPE, "");
  std::string error;
  if (!dos::drives_init(std::getenv("TOVA_DRIVES"), &error)) {
    console::error_printf("%s\n", sjis::from_utf8(error).c_str());
    return EXIT_CONFIG_ERROR;
  }
  return GO_ON;
}

// A fresh start's SharedState from the command line, and the configuration
// found where none was named.
int take_command_line(ProgramKind kind, int argc, const char* const* argv, SharedState& state) {
  state = SharedState{};
  current_drive_and_dir(state.start_dir, sizeof state.start_dir);
  switch (parse_options(kind, argc, argv)) {
    case OptionsResult::Usage:
      print_usage();
      return EXIT_OK;
    case OptionsResult::Help:
      print_help(kind);
      return EXIT_OK;
    case OptionsResult::Version:
      print_version();
      return EXIT_OK;
    case OptionsResult::Error:
      print_option_error();
      return EXIT_BAD_OPTION;
    case OptionsResult::Refused:
      return EXIT_CONFIG_ERROR;
    case OptionsResult::Run:
      break;
  }
  // /C overrides the search, which would look through the directory and
  // every directory of PATH for nothing.
  if (state.cfg_path[0] == '\0') find_config(state);
  // Back from the program this one switched to: the start macro has run
  // and the switch was made; doing them again would only repeat the switch.
  if (launcher_link::started_by_return()) {
    state.run_flags &= static_cast<uint8_t>(~(RUN_AUTO_MACRO | RUN_SILENT | RUN_QUIT_AFTER_AUTO));
    state.view_flags = static_cast<uint16_t>(state.view_flags & ~VIEW_START_FILER);
  }
  return GO_ON;
}

// The configuration read and the work buffers allocated.
int prepare_run() {
  // What the reader writes is what is wrong with the configuration.
  console::Stream before = console::set_stream(console::Stream::Err);
  int config = read_config();
  console::set_stream(before);
  if (config != 0) return EXIT_CONFIG_ERROR;
  if (work_buffers_allocate() != 0) {
    console::error(text::MSG_OUT_OF_MEMORY);
    return EXIT_START_FAILED;
  }
  startup_step::install_critical_error_handler();
  return GO_ON;
}

// The screen and the main loop, unless the start macro was all (/Q).
void run_screen(const Program& program, SharedState& state) {
  if (state.run_flags & RUN_QUIT_AFTER_AUTO) return;
  ProgramKind kind = program.kind;
  if (kind == ProgramKind::Filer) state.run_flags &= static_cast<uint8_t>(~RUN_AUTO_MACRO);
  startup_step::screen_up(program);
  state.run_flags &= static_cast<uint8_t>(~RUN_AUTO_MACRO);
  startup_step::main_loop(program);
  // The shell that opened this filer comes back where it was.
  if (kind == ProgramKind::Filer) hand_back_to_shell();
}

}  // namespace

void current_drive_and_dir(char* output, int size) {
  std::string dir;
  dos::get_current_dir(0, &dir);
  std::string text = std::string(1, static_cast<char>('A' + dos::get_drive())) + ":\\" + dir;
  sjis::copy(output, text.c_str(), static_cast<size_t>(size - 1));
}

int program_main(const Program* program, int argc, const char* const* argv) {
  if (program == nullptr) {
    // An entry point that forgot its record would start a program that
    // shows nothing and runs no command.
    std::fputs("program_main: no program record\n", stderr);
    std::abort();
  }
  if (int end = prepare_process(*program); end != GO_ON) return end;

  bool restart = is_restart();
  SharedState& state = *shared_state_acquire();
  if (!restart && back_with_work_data()) restart = true;
  settings() = Settings{};
  if (!restart)
    if (int end = take_command_line(program->kind, argc, argv, state); end != GO_ON) return end;

  if (state.run_flags & RUN_PAUSE_AFTER) {
    console::puts(text::MSG_PRESS_ANY_KEY);
    startup_step::wait_for_key();
    state.run_flags &= static_cast<uint8_t>(~RUN_PAUSE_AFTER);
  }
  if (int end = prepare_run(); end != GO_ON) return end;

  if (restart) {
    restart_path(*program, state);
  } else {
    fresh_path(*program, state);
  }
  run_screen(*program, state);

  startup_step::screen_down(*program);
  return_to_start_dir(state);
  work_buffers_release();
  return EXIT_OK;
}
