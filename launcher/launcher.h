// tovarun, the resident launcher: it keeps the programs' SharedState and the
// handoff area in its block, starts the program it is given, carries out
// the requests the programs leave and starts them again afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/state/handoff_area.h"
#include "platform/launcher_link.h"

// Enough free pages for the largest work-data store (12 pages, and EMS must
// have more free than the store needs) with room to spare.
constexpr uint16_t DEFAULT_EMS_PAGES = 16;

struct LauncherOptions {
  uint16_t ems_pages = DEFAULT_EMS_PAGES;
  std::vector<std::string> program;  // host program and its arguments
  bool help = false;
};

// 0, or -1 with a message in error.
int parse_launcher_options(int argc, char** argv, LauncherOptions* options, std::string* error);

// Puts the handoff area and the room for SharedState into a new block.
void init_segment(uint8_t* segment);

// What comes after a program has ended.
struct NextStart {
  bool start = false;  // false: the launcher ends with exit_code
  int exit_code = 0;
  std::vector<std::string> program;  // what to start next, when start
  std::string working_dir;           // host directory to start it in ("" = ours)
  bool switched = false;             // program is another one, started in place of this
};

// Carries out the request the program left (if any) and tells what to start
// next. program is what ended, with its arguments.
NextStart after_program_end(const launcher_link::Block& block,
                            const std::vector<std::string>& program, int exit_code);

int launcher_main(int argc, char** argv);
