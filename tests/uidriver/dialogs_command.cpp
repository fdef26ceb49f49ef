// "confirm", "lineinput" and "keyguide": a yes/no box, a line input and the
// key guide of either program, answered by keys typed in the terminal. Each
// touches DIR/ready once its screen is up, writes what came back into files
// of DIR, touches DIR/done and waits for DIR/quit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/startup/config.h"
#include "common/startup/key_guide.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/ui/dialogs.h"
#include "common/ui/line_input.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "driver.h"
#include "platform/dos.h"
#include "platform/encoding.h"

namespace {

// Without --steps this gives "", which the commands take as having no directory, so they leave out
// their ready and result files.
std::string steps_dir(int argc, char** argv) {
  const char* steps = driver_option(argc, argv, "--steps");
  return steps ? steps : "";
}

// READY is drawn before DIR/ready is touched, so a test that sees the file can rely on the screen
// being up. False means that the screen did not start.
bool start_screen(const std::string& dir) {
  clock_line() = 0;
  fkey_line_offset() = 1;
  if (screen_start(1) < 0) return false;
  win_puts(ROOT_WINDOW, "READY\n");
  if (!dir.empty()) driver_touch(dir + "/ready");
  return true;
}

// Call this after the result files are written: driver_finish touches DIR/done, which tells the
// test that it may read them.
int finish(const std::string& dir) {
  win_puts(ROOT_WINDOW, "DONE\n");
  return driver_finish(dir);
}

void write_file(const std::string& path, const std::string& content) {
  // The stream is a temporary, so the file is closed when this statement ends, before DIR/done can
  // appear. Binary mode keeps the Shift-JIS bytes as they are.
  std::ofstream(path, std::ios::binary) << content;
}

// settings() gets a plain pointer to this buffer, so it has static storage and outlives the key
// guide.
KeyMacroBuffer g_key_queue{};

}  // namespace

DRIVER_COMMAND(confirm_command, "confirm",
               "--steps DIR: the yes/no box \">確認\" \"削除しますか？\"; DIR/answer holds "
               "0, 1 or -1") {
  std::string dir = steps_dir(argc, argv);
  if (!start_screen(dir)) return 1;
  int answer =
      confirm_box(sjis::from_utf8(">確認").c_str(), sjis::from_utf8("削除しますか？").c_str());
  win_printf(ROOT_WINDOW, "answer %d\n", answer);
  if (!dir.empty()) write_file(dir + "/answer", std::to_string(answer) + "\n");
  return finish(dir);
}

DRIVER_COMMAND(line_input_command, "lineinput",
               "--steps DIR [--text UTF8] [--limit N]: a line input in a framed window; "
               "DIR/key holds the ending key in hex, DIR/text the buffer (Shift-JIS)") {
  std::string dir = steps_dir(argc, argv);
  const char* text = driver_option(argc, argv, "--text");
  const char* limit_option = driver_option(argc, argv, "--limit");
  int limit = limit_option ? std::atoi(limit_option) : 20;
  // Keeps the text within buffer, 60 bytes and the terminating zero. Text that is no number
  // becomes 0 through atoi and is refused here too.
  if (limit < 1 || limit > 60) return 2;
  char buffer[61] = "";
  sjis_copy(buffer, sjis::from_utf8(text ? text : "").c_str(), static_cast<size_t>(limit));

  if (!start_screen(dir)) return 1;
  int id = win_open(11, 8, 66, 3, 0x000F);
  win_decorate(id, 2, 0x0003, 0x000E, sjis::from_utf8(">ファイル名を入力して下さい").c_str(), 1);
  // The frame leaves 64 of the 66 columns, so even an input of 60 cells fits when it starts at
  // column 2: it ends at 61.
  win_goto(id, 2, 1);
  int key = line_input(id, buffer, limit, 0x020F);
  char code[16];
  // At least three hex digits, so key 0x1B is written as 01B.
  std::snprintf(code, sizeof code, "%03X\n", static_cast<unsigned>(key));
  win_printf(ROOT_WINDOW, "key %s", code);
  if (!dir.empty()) {
    write_file(dir + "/key", code);
    write_file(dir + "/text", buffer);
  }
  return finish(dir);
}

DRIVER_COMMAND(key_guide_command, "keyguide",
               "--steps DIR --program tova|tovad --cfg-dir HOSTDIR: reads HOSTDIR/TOVA.CFG "
               "as C:\\TOVA.CFG and shows the program's key guide until ESC") {
  std::string dir = steps_dir(argc, argv);
  const char* program = driver_option(argc, argv, "--program");
  const char* cfg_dir = driver_option(argc, argv, "--cfg-dir");
  if (program == nullptr || cfg_dir == nullptr) return 2;
  // Every name other than tovad selects the shell, not just tova.
  ProgramKind kind = std::strcmp(program, "tovad") == 0 ? ProgramKind::Filer : ProgramKind::Shell;
  std::string error;
  if (!dos::drives_init_for_test(std::string("C=") + cfg_dir, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  // C: must already point to the host directory and cfg_path must be set, as the file is read
  // through both. This runs before the screen starts, so an error message still reaches a normal
  // terminal.
  if (read_config() != 0) return 2;
  settings().buffers[BUFFER_KEY_MACRO] = reinterpret_cast<uint8_t*>(&g_key_queue);

  if (!start_screen(dir)) return 1;
  show_key_guide(kind);
  win_puts(ROOT_WINDOW, "CLOSED\n");
  return finish(dir);
}
