#include "launcher/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/launcher_link.h"
#include "platform/process.h"

namespace {

const char USAGE[] =
    "usage: tovarun [-e PAGES] PROGRAM [ARGUMENTS...]\n"
    "  Starts PROGRAM (usually tova) and carries out the commands it hands over.\n"
    "  -e PAGES  EMS pages of 16 KiB to offer (0: no EMS; default 16)\n";

bool parse_pages(const char* text, uint16_t* pages) {
  if (text == nullptr || *text == '\0') return false;
  unsigned long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value > ems::MAX_PAGES) return false;
  }
  *pages = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int parse_launcher_options(int argc, char** argv, LauncherOptions* options, std::string* error) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      ++i;
      break;
    }
    if (a[0] != '-' || a[1] == '\0') break;
    if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      options->help = true;
      return 0;
    }
    const char* value = nullptr;
    if (std::strcmp(a, "-e") == 0) {
      value = i + 1 < argc ? argv[++i] : nullptr;
    } else if (std::strncmp(a, "-e", 2) == 0) {
      value = a + 2;
    } else if (std::strncmp(a, "--ems-pages=", 12) == 0) {
      value = a + 12;
    } else {
      *error = std::string("unknown option ") + a;
      return -1;
    }
    if (!parse_pages(value, &options->ems_pages)) {
      *error = "the EMS page count must be a number from 0 to " + std::to_string(ems::MAX_PAGES);
      return -1;
    }
  }
  if (i >= argc) {
    *error = "no program to start";
    return -1;
  }
  options->program.assign(argv + i, argv + argc);
  return 0;
}

void init_segment(uint8_t* segment) {
  HandoffArea* area = handoff_area_of(segment);
  *area = HandoffArea{};
  std::memcpy(area->signature, launcher_link::SIGNATURE, sizeof area->signature);
  area->shared_state_offset = SHARED_STATE_SEGMENT_OFFSET;
  area->handoff_marker = MARKER_FIRST_START;
}

namespace {

// What a step of the start returns when the launcher goes on; else it gives
// the launcher's exit code.
constexpr int GO_ON = -1;

// The options, the drive map and the block the programs share.
int set_up(int argc, char** argv, LauncherOptions* options, launcher_link::Block* block) {
  std::string error;
  if (parse_launcher_options(argc, argv, options, &error) != 0) {
    std::fprintf(stderr, "tovarun: %s\n%s", error.c_str(), USAGE);
    return 255;
  }
  if (options->help) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  // The drive map turns the DOS paths of the requests into host paths.
  if (!dos::drives_init(std::getenv("TOVA_DRIVES"), &error)) {
    std::fprintf(stderr, "tovarun: %s\n", error.c_str());
    return 255;
  }
  if (!launcher_link::create_block(options->ems_pages, block, &error)) {
    std::fprintf(stderr, "tovarun: %s\n", error.c_str());
    return 255;
  }
  init_segment(block->base);
  return GO_ON;
}

// The programs the launcher runs one after another.
struct Chain {
  std::vector<std::string> program;
  std::string working_dir;
  // The programs that switched to another one, latest last. When the one
  // switched to ends by itself (the filer's quit key), the program that
  // started it comes back, afresh and marked as returning so that it does
  // not run its start macro or switch again; its view was reset by the
  // switch.
  struct Caller {
    std::vector<std::string> program;
    std::string first_dir;
  };
  std::vector<Caller> callers;
  // Where the program now running was first started: a fresh start of it
  // must find its TOVA.CFG as it did then.
  std::string first_dir = std::filesystem::current_path().string();
  // Whether the program to start is one of ours, which counts a break that
  // comes while it starts once it can: the one that made a request, or one
  // it named as ours. Anything else (the first program, the log browser)
  // gets SIGINT as usual.
  bool ours = false;

  host_process::Result start(const launcher_link::Block& block) const {
    host_process::Options run;
    run.working_dir = working_dir;
    run.keep_fd = block.fd;
    run.set_environment.emplace_back(launcher_link::ENVIRONMENT_NAME,
                                     launcher_link::environment_value(block));
    run.interrupts = host_process::Interrupts::ChildOnly;
    run.hold_breaks = ours;
    return host_process::run(program, run);
  }

  // The program that switched to the one that ended comes back.
  void back_to_caller(const launcher_link::Block& block) {
    program = callers.back().program;
    working_dir = first_dir = callers.back().first_dir;
    callers.pop_back();
    handoff_area_of(block.base)->handoff_marker = MARKER_FIRST_START;
    reinterpret_cast<launcher_link::LauncherRecord*>(block.base)->returning = 1;
    ours = true;
  }

  void go_on_with(const NextStart& next, bool next_is_ours) {
    if (next.switched) {
      callers.push_back({program, first_dir});
      first_dir = next.working_dir;
    }
    ours = !next.switched || next_is_ours;
    program = next.program;
    working_dir = next.working_dir;
  }
};

}  // namespace

int launcher_main(int argc, char** argv) {
  LauncherOptions options;
  launcher_link::Block block;
  if (int end = set_up(argc, argv, &options, &block); end != GO_ON) return end;
  host_process::save_terminal();
  host_process::forward_termination_to_child();
  // The user's Ctrl-C is for the command or the program that has the
  // terminal: here it only counts, so that the macro run that goes on in the
  // program's next start ends.
  launcher_link::count_breaks(block);

  Chain chain;
  chain.program = options.program;
  auto* record = reinterpret_cast<launcher_link::LauncherRecord*>(block.base);
  for (;;) {
    host_process::Result result = chain.start(block);
    const char* name = chain.program[0].c_str();
    if (!result.started) {
      std::fprintf(stderr, "tovarun: cannot start %s: %s\n", name, std::strerror(result.error));
      return 255;
    }
    if (result.signal) {
      // The program had no chance to give the terminal back. Its work data
      // stays where it saved it.
      host_process::restore_terminal();
      std::fprintf(stderr, "tovarun: %s ended by signal %d (%s)\n", name, result.signal,
                   host_process::signal_description(result.signal).c_str());
      return 128 + result.signal;
    }
    record->returning = 0;
    bool next_is_ours = launcher_link::take_next_is_ours(block);
    // A hang-up or termination while the program ran: nothing more starts,
    // or a run would go on with nobody at the terminal.
    if (int signal = host_process::termination_signal()) host_process::end_by_signal(signal);
    NextStart next = after_program_end(block, chain.program, result.exit_code);
    if (int signal = host_process::termination_signal()) {
      host_process::restore_terminal();
      host_process::end_by_signal(signal);
    }
    if (next.start) {
      chain.go_on_with(next, next_is_ours);
    } else if (chain.callers.empty()) {
      return next.exit_code;
    } else {
      chain.back_to_caller(block);
    }
  }
}
