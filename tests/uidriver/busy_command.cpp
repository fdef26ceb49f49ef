// "busy": draws a line and then works on in DOS calls without looking at the
// keyboard until the test lets it go, as a long list load does; then draws
// another line and waits.
#include <sys/stat.h>

#include <string>

#include "common/ui/screen.h"
#include "common/ui/window.h"
#include "driver.h"
#include "platform/dos.h"

DRIVER_COMMAND(busy_command, "busy",
               "--steps DIR: shows WORKING, works until DIR/next exists, shows FINISHED, "
               "touches DIR/done and waits for DIR/quit") {
  const char* steps = driver_option(argc, argv, "--steps");
  if (steps == nullptr) return 2;
  std::string dir = steps;
  std::string error;
  if (!dos::drives_init_for_test("C=" + dir, &error)) return 2;
  clock_line() = 0;
  fkey_line_offset() = 1;
  if (screen_start(1) < 0) return 1;
  win_puts(ROOT_WINDOW, "WORKING\n");
  std::string next = dir + "/next";
  for (int i = 0;; ++i) {
    uint8_t attributes = 0;
    dos::get_attributes("\\", &attributes);
    struct stat st {};
    if (i % 64 == 0 && stat(next.c_str(), &st) == 0) break;
  }
  win_puts(ROOT_WINDOW, "FINISHED\n");
  return driver_finish(dir);
}
