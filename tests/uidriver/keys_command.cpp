// "keys": shows every KeyCode the keyboard delivers, one per line ("key 13B")
// in the root window, with the function-key line at the bottom showing the
// modifier state and labels for F1-F10 ("ヘルプ", "F2"-"F10"). Ends after --count keys (with
// --steps DIR: once DIR/quit exists), or after three ESC in a row.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ui/fkey_labels.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "driver.h"
#include "platform/encoding.h"

namespace {

void show_key(KeyCode key) {
  char text[16];
  std::snprintf(text, sizeof text, "key %03X\n", key);
  win_puts(ROOT_WINDOW, text);
}

void set_labels() {
  fkey_label_set(1, sjis::from_utf8("ヘルプ").c_str());
  for (int n = 2; n <= 10; ++n) {
    char label[8];
    std::snprintf(label, sizeof label, "F%d", n);
    fkey_label_set(n, label);
  }
}

}  // namespace

DRIVER_COMMAND(keys_command, "keys",
               "[--count N] [--steps DIR]: prints each KeyCode; DIR/ready once the screen is "
               "up, DIR/done after N keys, then waits for DIR/quit") {
  const char* count_option = driver_option(argc, argv, "--count");
  const char* steps = driver_option(argc, argv, "--steps");
  int count = count_option ? std::atoi(count_option) : -1;
  std::string dir = steps ? steps : "";

  set_labels();
  clock_line() = 0;
  fkey_line_offset() = 1;
  if (screen_start(1) < 0) return 1;
  win_puts(ROOT_WINDOW, "READY\n");
  if (!dir.empty()) driver_touch(dir + "/ready");

  int seen = 0;
  int escapes = 0;
  while (count < 0 || seen < count) {
    KeyCode key = key_poll();
    if (key == 0) continue;  // the poll gives the processor away when idle
    show_key(key);
    ++seen;
    escapes = key == KEY_ESC ? escapes + 1 : 0;
    if (count < 0 && escapes == 3) break;
  }
  win_puts(ROOT_WINDOW, "DONE\n");
  return driver_finish(dir);
}
