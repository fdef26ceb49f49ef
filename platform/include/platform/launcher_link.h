// The link to the launcher tovarun.
//
// The launcher's memory segment is a shared memory block: its first 64 KiB
// stand for the segment (the launcher's own record where a DOS program has
// its PSP, the handoff area at 180h with the signature "TOVA", room for the
// programs above it), and the EMS driver's region follows when the launcher
// offers EMS. A program finds the block through a descriptor it inherited
// from the launcher, named in the environment, and accepts it only when the
// signature matches and the block names the program's own parent process as
// the launcher: that is the parent-PSP check of DOS, so a tool that a program
// starts never mistakes itself for the launcher's child.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/le.h"

namespace launcher_link {

inline constexpr size_t SEGMENT_BYTES = 0x10000;
inline constexpr size_t HANDOFF_OFFSET = 0x180;
inline constexpr char SIGNATURE[4] = {'T', 'O', 'V', 'A'};
// The environment variable that names the inherited descriptor.
inline constexpr const char* ENVIRONMENT_NAME = "TOVA_LAUNCHER";
inline constexpr char RECORD_MAGIC[8] = {'T', 'O', 'V', 'A', 'R', 'U', 'N', '\0'};

// The launcher's own record at offset 0 of the segment.
struct LauncherRecord {
  char magic[8] = {};        //  0: RECORD_MAGIC
  le::U32 launcher_pid;      //  8: the process that started the program
  le::U32 block_bytes;       // 12: the whole block, EMS region included
  le::U32 ems_offset;        // 16: start of the EMS driver's region, 0 = no EMS
  le::U16 working_dir_len;   // 20: bytes in the working-directory area
  uint8_t returning = 0;     // 22: 1 for a fresh start after the program it switched to ended
  uint8_t reserved[9] = {};  // 23
};
static_assert(sizeof(LauncherRecord) == 32);
static_assert(offsetof(LauncherRecord, magic) == 0);
static_assert(offsetof(LauncherRecord, launcher_pid) == 8);
static_assert(offsetof(LauncherRecord, block_bytes) == 12);
static_assert(offsetof(LauncherRecord, ems_offset) == 16);
static_assert(offsetof(LauncherRecord, working_dir_len) == 20);
static_assert(offsetof(LauncherRecord, returning) == 22);

// Host directory in which the launcher runs what a program asked for and
// starts the next program (DOS keeps one current directory for everyone; a
// host process has its own, so the program leaves it here). Not terminated.
inline constexpr size_t WORKING_DIR_OFFSET = 0x8000;
inline constexpr size_t WORKING_DIR_BYTES = 0x1000;

// The host path of the program a request to run one names, as the
// requesting program's own search found it, beside the DOS path it stands
// for: the launcher need not search again. Two 16-bit lengths, then the DOS
// path and the host path, not terminated.
inline constexpr size_t PROGRAM_HOST_OFFSET = 0x9000;
inline constexpr size_t PROGRAM_HOST_BYTES = 0x800;

// --- The programs' side -------------------------------------------------------

// The launcher's segment, or nullptr when this program was not started by
// a launcher. The first call looks and the answer holds for the whole run.
uint8_t* segment();

// Whether the launcher started this program afresh because the program it had
// switched to (the filer after the shell's KYRA) ended by itself.
bool started_by_return();

// Leaves the host working directory in the block for the launcher. False
// without a launcher or when the directory does not fit.
bool record_working_directory();

// Leaves the host path found for the DOS path of a request. False without a
// launcher or when the paths do not fit.
bool record_program_host_path(std::string_view dos_path, std::string_view host_path);

// --- The launcher's side ------------------------------------------------------

struct Block {
  int fd = -1;
  uint8_t* base = nullptr;
  size_t bytes = 0;
};

// Creates a zeroed block with the launcher's record filled in and, when
// ems_pages is not 0, an EMS region of that many pages. On failure returns
// false with a message in error.
bool create_block(uint16_t ems_pages, Block* block, std::string* error);
void destroy_block(Block* block);

// The working directory a program left (empty when none), and clearing it.
std::string take_working_directory(const Block& block);

// The host path a program left for this DOS path, and clearing it; empty when
// it left none or left one for another path.
std::string take_program_host_path(const Block& block, std::string_view dos_path);

// The environment value that names the block's descriptor for a child.
std::string environment_value(const Block& block);

// --- Inside the platform and for tests -----------------------------------------

// The block this process uses (the launcher's as its child, or one a test
// attached), or an empty Block.
Block attached();

// Makes this process use a block of its own as if a launcher had started it
// (tests of the programs' side); a null block detaches and forgets the
// answer of segment().
void attach_for_test(const Block* block);

}  // namespace launcher_link
