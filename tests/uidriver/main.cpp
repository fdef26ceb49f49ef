/*
 * Runs one of several test commands by name and gives them the means to keep step with a test
 * outside the process. Commands enter a fixed table during static initialisation, before main
 * looks up argv[1] there and passes on the arguments shifted by one. Touching a file announces a
 * step, and waiting for one holds the command until the test answers. driver_finish does both and
 * then stops the screen, even when the answer never came.
 */
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "driver.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {
constexpr int MAX_COMMANDS = 16;
// Other files' static initialisers fill this in an order the language leaves open; that works
// because the table and g_count need no run-time initialisation of their own.
DriverCommand g_commands[MAX_COMMANDS];
int g_count = 0;
}  // namespace

bool register_driver_command(const DriverCommand& command) {
  if (g_count >= MAX_COMMANDS) return false;
  g_commands[g_count++] = command;
  return true;
}

const char* driver_option(int argc, char** argv, const char* name) {
  // Starts past the command's name and stops one short of the end, so a name given last, without a
  // value, counts as absent.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

bool driver_wait_for_file(const std::string& path, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return true;
    // Keys (and the terminal's answers to the keyboard's queries) are read
    // and dropped, as a program's key loop would; the loop times itself.
    keyboard::wake_within_ms(0);
    while (key_poll() != 0) {
    }
    vram::service();
    timespec t{0, 5 * 1000 * 1000};
    nanosleep(&t, nullptr);
  }
  return false;
}

void driver_touch(const std::string& path) { std::ofstream(path.c_str()).flush(); }

int driver_finish(const std::string& dir) {
  int result = 0;
  if (!dir.empty()) {
    driver_touch(dir + "/done");
    if (!driver_wait_for_file(dir + "/quit", 60000)) result = 3;
  }
  screen_stop();
  return result;
}

int main(int argc, char** argv) {
  if (argc >= 2) {
    for (int i = 0; i < g_count; ++i)
      if (std::strcmp(argv[1], g_commands[i].name) == 0)
        return g_commands[i].run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "usage: uidriver COMMAND [options]\n");
  for (int i = 0; i < g_count; ++i)
    std::fprintf(stderr, "  %s %s\n", g_commands[i].name, g_commands[i].usage);
  return 2;
}
