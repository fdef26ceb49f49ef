// Carrying out what a program left in the handoff area.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher.h"
#include "platform/dos.h"
#include "platform/process.h"

namespace {

std::string field(const char* text, size_t bytes) {
  return std::string(text, strnlen(text, bytes));
}

// The DOS current drive and directory become those the program left, so
// that the command's DOS paths and bare names resolve as the program meant.
void enter_directory(const std::string& host_dir) {
  std::string dos_dir;
  if (host_dir.empty() || !dos::from_host_path(host_dir, &dos_dir)) return;
  dos::set_drive(dos_dir[0] - 'A');
  dos::change_dir(dos_dir.c_str());
}

std::string tail_of(const HandoffArea& area) {
  size_t n = std::min<size_t>(area.tail_length, TAIL_MAX_CHARS);
  std::string tail(area.tail_text, n);
  size_t cr = tail.find('\r');
  if (cr != std::string::npos) tail.resize(cr);
  return tail;
}

host_process::Options command_options() {
  host_process::Options options;
  // Commands get the environment as the user has it; the block is only for
  // the programs.
  options.unset_environment.emplace_back(launcher_link::ENVIRONMENT_NAME);
  options.interrupts = host_process::Interrupts::ChildOnly;
  return options;
}

uint8_t command_status(const launcher_link::Block& block, const host_process::Result& result,
                       const std::string& what) {
  if (!result.started) {
    std::fprintf(stderr, "tovarun: cannot start %s: %s\n", what.c_str(),
                 std::strerror(result.error));
    return 127;
  }
  // A break that ended the command is the user's even when it did not reach
  // us (one that did has been counted already; twice does no harm).
  if (result.interrupted) launcher_link::note_break(block);
  return static_cast<uint8_t>(host_process::status_code(result) & 0xFF);
}

}  // namespace

NextStart after_program_end(const launcher_link::Block& block,
                            const std::vector<std::string>& program, int exit_code) {
  HandoffArea* area = handoff_area_of(block.base);
  NextStart next;
  // The programs never clear the marker; only a 2 is a request, since we
  // set 1 ourselves whenever we start one again.
  if (area->handoff_marker != MARKER_REQUEST) {
    next.exit_code = exit_code & 0xFF;
    return next;
  }
  std::string dir = launcher_link::take_working_directory(block);
  enter_directory(dir);
  next.start = true;
  next.program = program;
  next.working_dir = dir;
  switch (area->request_kind) {
    case REQUEST_PROGRAM: {
      std::string path = field(area->program_path, sizeof area->program_path);
      if (path.empty()) {
        std::fprintf(stderr, "tovarun: the command was not found\n");
        area->exit_code = 127;
        break;
      }
      // The program's own search found the host path already.
      std::string host = launcher_link::take_program_host_path(block, path);
      area->exit_code = command_status(
          block,
          host.empty()
              ? host_process::run_dos_program(path.c_str(), tail_of(*area), command_options())
              : host_process::run_host_program(host, tail_of(*area), command_options()),
          path);
      break;
    }
    case REQUEST_INTERPRETER:
      area->exit_code =
          command_status(block, host_process::run_interpreter(tail_of(*area), command_options()),
                         host_process::interpreter_host_path());
      break;
    case REQUEST_SWITCH: {
      std::string path = field(area->next_program, sizeof area->next_program);
      std::string host;
      if (dos::program_host_path(path.c_str(), &host)) {
        next.program.assign(1, host);
        next.switched = true;
      } else {
        // Nothing to switch to: the requester comes back to its own work.
        std::fprintf(stderr, "tovarun: cannot find %s\n", path.c_str());
      }
      break;
    }
    default:
      std::fprintf(stderr, "tovarun: unknown request %d\n", area->request_kind);
      break;
  }
  area->handoff_marker = MARKER_RESTARTED;
  return next;
}
