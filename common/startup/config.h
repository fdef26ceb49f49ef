// The reader of TOVA.CFG.
#pragma once

// The name searched for in the current directory and along PATH.
constexpr char CONFIG_FILE_NAME[] = "TOVA.CFG";

// Reads the file named by cfg_path of SharedState from start to end into
// Settings (cleared first), the SharedState fields check_interval_ms, btype
// and column_mode, the UI library's colour sets 3-8, the function-key
// labels and the keyboard's function-key lock mode (FUNC=Y). Errors are written to the console.
// Returns 0, or -1 when the file cannot be opened, a section name is unknown or a setting line is
// wrong.
int read_config();

// The section names, in the order of the reader's table; a section's index
// is its position plus one.
constexpr int CONFIG_SECTIONS = 13;
enum ConfigSection : int {
  SECTION_NONE = 0,
  SECTION_MSG = 1,
  SECTION_MODE = 2,
  SECTION_TOOL = 3,
  SECTION_LIST = 4,
  SECTION_BROWSE1 = 5,  // ... SECTION_BROWSE1 + 3 is [BROWSE4]
  SECTION_FUNC = 9,
  SECTION_GRPH = 10,
  SECTION_KEY = 11,
  SECTION_COLOR = 12,
  SECTION_MCR = 13,
};
extern const char* const CONFIG_SECTION_NAMES[CONFIG_SECTIONS];
