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
  uint8_t next_is_ours = 0;  // 23: 1 when the program a switch names is tova or tovad
  // The user's breaks (SIGINT) that the launcher saw: those that reached it
  // and the children they ended. Written by the launcher only, also from its
  // signal handler; read with atomic loads, in host byte order.
  alignas(4) uint32_t breaks = 0;  // 24
  // The count of breaks that the programs' last new macro run took as
  // already seen. Written by the programs only.
  alignas(4) uint32_t breaks_taken = 0;  // 28
};
static_assert(sizeof(LauncherRecord) == 32);
static_assert(offsetof(LauncherRecord, magic) == 0);
static_assert(offsetof(LauncherRecord, launcher_pid) == 8);
static_assert(offsetof(LauncherRecord, block_bytes) == 12);
static_assert(offsetof(LauncherRecord, ems_offset) == 16);
static_assert(offsetof(LauncherRecord, working_dir_len) == 20);
static_assert(offsetof(LauncherRecord, returning) == 22);
static_assert(offsetof(LauncherRecord, next_is_ours) == 23);
static_assert(offsetof(LauncherRecord, breaks) == 24);
static_assert(offsetof(LauncherRecord, breaks_taken) == 28);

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

// Tells the launcher whether the program that a switch names is one of ours,
// which counts the user's breaks itself: the launcher then starts it with
// SIGINT held, as it starts a program again after a command, so that a break
// while it starts does not end it.
void record_next_program_is_ours(bool ours);

// Whether the launcher saw a user's break that no new macro run has taken
// yet (false without a launcher): a break while the command of a resumed run
// ran, or while the program ended or started again around it.
bool breaks_pending();
// A new run takes the breaks seen so far: only those after it end it.
void take_breaks();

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

// From now on every SIGINT that reaches this process is a user's break in the
// block's record, and does not end the process.
void count_breaks(const Block& block);
// A break that did not reach this process: the child that it ended.
void note_break(const Block& block);
// Whether the program a switch named is one of ours (and clearing it).
bool take_next_is_ours(const Block& block);

// --- Inside the platform and for tests -----------------------------------------

// The block this process uses (the launcher's as its child, or one a test
// attached), or an empty Block.
Block attached();

// Makes this process use a block of its own as if a launcher had started it
// (tests of the programs' side); a null block detaches and forgets the
// answer of segment().
void attach_for_test(const Block* block);

}  // namespace launcher_link
