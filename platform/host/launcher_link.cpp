/*
 * Shares one memory-mapped block between a launcher process and the program it starts. The
 * launcher side makes the block with create_block, passes its descriptor number through the
 * environment, and reads back what the program recorded with the take_ functions. The program side
 * reaches the block through segment(), which looks for it on first use and keeps the result;
 * without a block, its functions do nothing or return false. Interrupts travel the other way, as a
 * pair of counters in the shared record.
 */
#include "platform/launcher_link.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/ems_region.h"
#include "platform/run_state.h"

namespace launcher_link {
namespace {

// The launcher's block as this run found it, looked for once.
struct Link {
  bool checked = false;
  Block block;
};

Link& link() { return run::state<Link>(); }

LauncherRecord* record_of(uint8_t* base) { return reinterpret_cast<LauncherRecord*>(base); }

// The counts are shared with the other processes of the block and, in the
// launcher, with its signal handler.
std::atomic_ref<uint32_t> shared(uint32_t& field) { return std::atomic_ref<uint32_t>(field); }
// A lock would be private to one process and could deadlock in a signal handler, so the counters
// must be lock-free.
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);

// The launcher's record, for its handler.
LauncherRecord* volatile g_counting = nullptr;

void on_break(int) {
  if (LauncherRecord* rec = g_counting) shared(rec->breaks).fetch_add(1);
}

// Accepts plain decimal digits only: null, empty, signed or spaced text fails and leaves *fd
// untouched.
bool parse_fd(const char* text, int* fd) {
  if (text == nullptr || *text == '\0') return false;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Checked at each digit, so value cannot overflow however long the text is: "70000" is refused
    // at its fifth digit.
    if (value > 65535) return false;
  }
  *fd = static_cast<int>(value);
  return true;
}

// Maps the block named by the environment and checks that it is our
// launcher's: the signature, and the launcher being our own parent.
Block find_block() {
  const char* value = std::getenv(ENVIRONMENT_NAME);
  int fd = -1;
  bool named = parse_fd(value, &fd);
  // The name is for this program only; its own children must not see it.
  unsetenv(ENVIRONMENT_NAME);
  if (!named) return {};
  struct stat st {};
  // The size is checked before mapping because the fixed offsets below are read straight away, and
  // touching pages past the end of a shorter file would raise SIGBUS.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < static_cast<off_t>(SEGMENT_BYTES) || st.st_size > (off_t{1} << 30))
    return {};
  size_t bytes = static_cast<size_t>(st.st_size);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return {};
  uint8_t* base = static_cast<uint8_t*>(p);
  const LauncherRecord* rec = record_of(base);
  // The parent check refuses a block whose descriptor and name were passed down to a grandchild of
  // the launcher.
  bool ok = std::memcmp(rec->magic, RECORD_MAGIC, sizeof RECORD_MAGIC) == 0 &&
            rec->launcher_pid.get() == static_cast<uint32_t>(getppid()) &&
            rec->block_bytes.get() == bytes &&
            std::memcmp(base + HANDOFF_OFFSET, SIGNATURE, sizeof SIGNATURE) == 0;
  if (!ok) {
    munmap(p, bytes);
    return {};
  }
  // The descriptor came through exec, so close-on-exec was off; setting it keeps this program's
  // own children from inheriting the block.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return Block{fd, base, bytes};
}

}  // namespace

bool started_by_return() {
  uint8_t* base = segment();
  return base != nullptr && record_of(base)->returning != 0;
}

uint8_t* segment() {
  Link& l = link();
  if (!l.checked) {
    // Set before the search, so a failed search is remembered too; find_block removes the
    // variable, and a second try could not succeed.
    l.checked = true;
    l.block = find_block();
  }
  return l.block.base;
}

bool record_working_directory() {
  uint8_t* base = segment();
  if (base == nullptr) return false;
  // The extra byte holds getcwd's terminator, which is not stored. A longer path makes getcwd
  // fail, and length 0 then tells the launcher there is none.
  char dir[WORKING_DIR_BYTES + 1];
  LauncherRecord* rec = record_of(base);
  if (getcwd(dir, sizeof dir) == nullptr) {
    rec->working_dir_len = 0;
    return false;
  }
  size_t n = std::strlen(dir);
  if (n > WORKING_DIR_BYTES) return false;
  std::memcpy(base + WORKING_DIR_OFFSET, dir, n);
  rec->working_dir_len = static_cast<uint16_t>(n);
  return true;
}

// The area holds two 16-bit lengths, then both paths without terminators. With a DOS path of 8
// bytes and a host path of 20, the host path starts at byte 12 and 32 bytes are used.
bool record_program_host_path(std::string_view dos_path, std::string_view host_path) {
  uint8_t* base = segment();
  if (base == nullptr) return false;
  uint8_t* area = base + PROGRAM_HOST_OFFSET;
  le::U16* lengths = reinterpret_cast<le::U16*>(area);
  // Cleared first, so a pair that does not fit leaves no earlier pair to be taken in its place.
  lengths[0] = 0;
  lengths[1] = 0;
  if (4 + dos_path.size() + host_path.size() > PROGRAM_HOST_BYTES) return false;
  std::memcpy(area + 4, dos_path.data(), dos_path.size());
  std::memcpy(area + 4 + dos_path.size(), host_path.data(), host_path.size());
  lengths[0] = static_cast<uint16_t>(dos_path.size());
  lengths[1] = static_cast<uint16_t>(host_path.size());
  return true;
}

void record_next_program_is_ours(bool ours) {
  if (uint8_t* base = segment()) record_of(base)->next_is_ours = ours ? 1 : 0;
}

// Compares for inequality, so it stays right when the counter wraps. With 5 breaks and 3 taken it
// is true until take_breaks stores 5.
bool breaks_pending() {
  uint8_t* base = segment();
  if (base == nullptr) return false;
  LauncherRecord* rec = record_of(base);
  return shared(rec->breaks).load() != shared(rec->breaks_taken).load();
}

void take_breaks() {
  uint8_t* base = segment();
  if (base == nullptr) return;
  LauncherRecord* rec = record_of(base);
  // A break that arrives after the load leaves the counts unequal, so it stays pending instead of
  // being lost.
  shared(rec->breaks_taken).store(shared(rec->breaks).load());
}

// On success the caller owns the descriptor and mapping and releases them with destroy_block; on
// failure *block is unchanged and *error is set.
bool create_block(uint16_t ems_pages, Block* block, std::string* error) {
  if (ems_pages > ems::MAX_PAGES) {
    *error = "at most " + std::to_string(ems::MAX_PAGES) + " EMS pages";
    return false;
  }
  size_t bytes = SEGMENT_BYTES + (ems_pages ? ems::region_bytes(ems_pages) : 0);
  int fd = memfd_create("tovarun", MFD_CLOEXEC);
  if (fd < 0) {
    *error = std::string("cannot create the shared block: ") + std::strerror(errno);
    return false;
  }
  // The new bytes read as zero, so the counts, lengths and flags not written below start at zero.
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    *error = std::string("cannot size the shared block: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    *error = std::string("cannot map the shared block: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  uint8_t* base = static_cast<uint8_t*>(p);
  LauncherRecord* rec = record_of(base);
  std::memcpy(rec->magic, RECORD_MAGIC, sizeof RECORD_MAGIC);
  rec->launcher_pid = static_cast<uint32_t>(getpid());
  rec->block_bytes = static_cast<uint32_t>(bytes);
  // Offset 0 means no EMS region; otherwise it follows the fixed segment directly.
  rec->ems_offset = ems_pages ? static_cast<uint32_t>(SEGMENT_BYTES) : 0u;
  if (ems_pages) ems::format_region(base + SEGMENT_BYTES, ems_pages);
  *block = Block{fd, base, bytes};
  return true;
}

void destroy_block(Block* block) {
  if (block->base) munmap(block->base, block->bytes);
  if (block->fd >= 0) ::close(block->fd);
  *block = Block{};
}

std::string take_working_directory(const Block& block) {
  if (block.base == nullptr) return "";
  LauncherRecord* rec = record_of(block.base);
  size_t n = rec->working_dir_len.get();
  // The length comes from shared memory, so one beyond the area counts as no directory.
  if (n > WORKING_DIR_BYTES) n = 0;
  std::string dir(reinterpret_cast<const char*>(block.base + WORKING_DIR_OFFSET), n);
  rec->working_dir_len = 0;
  return dir;
}

std::string take_program_host_path(const Block& block, std::string_view dos_path) {
  if (block.base == nullptr) return "";
  uint8_t* area = block.base + PROGRAM_HOST_OFFSET;
  le::U16* lengths = reinterpret_cast<le::U16*>(area);
  size_t dos_length = lengths[0].get();
  size_t host_length = lengths[1].get();
  // Cleared before the checks, so the record is used up even when the DOS path does not match.
  lengths[0] = 0;
  lengths[1] = 0;
  if (host_length == 0 || 4 + dos_length + host_length > PROGRAM_HOST_BYTES) return "";
  if (std::string_view(reinterpret_cast<const char*>(area + 4), dos_length) != dos_path) return "";
  return std::string(reinterpret_cast<const char*>(area + 4 + dos_length), host_length);
}

std::string environment_value(const Block& block) { return std::to_string(block.fd); }

void count_breaks(const Block& block) {
  // Set before the handler is installed, so the first signal already finds the record.
  g_counting = record_of(block.base);
  struct sigaction sa {};
  sa.sa_handler = on_break;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

void note_break(const Block& block) {
  if (block.base) shared(record_of(block.base)->breaks).fetch_add(1);
}

bool take_next_is_ours(const Block& block) {
  if (block.base == nullptr) return false;
  LauncherRecord* rec = record_of(block.base);
  bool ours = rec->next_is_ours != 0;
  rec->next_is_ours = 0;
  return ours;
}

Block attached() {
  // Called for its search, which fills the link that is returned next.
  segment();
  return link().block;
}

void attach_for_test(const Block* block) {
  Link& l = link();
  // Null clears the flag, so the next segment() searches the environment again.
  l.checked = block != nullptr;
  l.block = block ? *block : Block{};
}

}  // namespace launcher_link
