#include <clocale>
#include <cstring>

#include "common/text/messages.h"
#include "launcher/launcher.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  // The launcher answers these like the programs it starts do.
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::setlocale(LC_CTYPE, "");
    console::puts(text::TEXT_BANNER);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "/?") == 0) {
    static char help[] = "-h";
    argv[1] = help;
  }
  return launcher_main(argc, argv);
}
