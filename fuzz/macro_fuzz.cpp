// Any [MCR] section, any invocation and any keys: the section reader and the
// interpreter never read or write past a buffer, a run always ends, and what
// survives a hand-off (position, call stack, names, variables, history) stays
// inside its record. Commands never run: a launcher block of our own takes
// each request, the program's end is caught, and the run resumes as after
// the launcher's restart.
//
// Input: the invocation up to the first LF, the section up to the first NUL,
// then one key per byte (0xF8 and above: ESC, RETURN, cursor up, cursor
// down, Ctrl-C; others a character). A statement that waits after the keys
// are gone gets ESC, then Ctrl-C.
#include <signal.h>
#include <spawn.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/command/command_hooks.h"
#include "common/command/expand.h"
#include "common/command/run.h"
#include "common/handoff/execute.h"
#include "common/handoff/store.h"
#include "common/macro/macro.h"
#include "common/startup/command_keys.h"
#include "common/startup/key_notation.h"
#include "common/state/handoff_area.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/ui/screen.h"
#include "platform/ctrl_break.h"
#include "platform/dos.h"
#include "platform/headless_screen.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/launcher_link.h"
#include "platform/screen.h"
#include "shell/item_codes.h"
#include "shell/list_model.h"

namespace {

constexpr int RESTARTS_MAX = 6;
constexpr int EMPTY_WAITS_MAX = 64;
constexpr uint8_t KEY_BYTES_FROM = 0xF8;
// A macro that loops without reading a key gets a break after this much
// processor time, as the user's Ctrl-C would end it.
constexpr long LOOP_BREAK_USEC = 100000;

std::filesystem::path g_dir;
launcher_link::Block g_block;
CommandHooks g_hooks;
int g_builtin_words = 0;
int g_empty_waits = 0;

struct HandedOver {};
[[noreturn]] void hand_over(int) { throw HandedOver{}; }

void builtin_word() { ++g_builtin_words; }

// The keys are gone and a statement waits: ESC answers it (an error box
// waits for nothing else); a run that goes on waiting gets a break as well.
void empty_wait(int32_t) {
  keyboard::headless::push_scan(keys::SCAN_ESC);
  if (++g_empty_waits >= EMPTY_WAITS_MAX) keyboard::headless::push_char(0x03, keyboard::SHIFT_CTRL);
}

void loop_break(int) { kill(getpid(), SIGINT); }

void arm_loop_break(long usec) {
  itimerval timer{};
  timer.it_value.tv_usec = usec;
  setitimer(ITIMER_VIRTUAL, &timer, nullptr);
}

void push_key(uint8_t byte) {
  namespace headless = keyboard::headless;
  switch (byte) {
    case 0xF8:
      headless::push_scan(keys::SCAN_ESC);
      break;
    case 0xF9:
      headless::push_scan(keys::SCAN_RETURN);
      break;
    case 0xFA:
      headless::push_scan(keys::SCAN_UP);
      break;
    case 0xFB:
      headless::push_scan(keys::SCAN_DOWN);
      break;
    case 0xFC:
      headless::push_char(0x03, keyboard::SHIFT_CTRL);
      break;
    default:
      headless::push_char(byte >= KEY_BYTES_FROM ? 'Y' : byte);
  }
}

bool terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

// What a hand-off keeps must be sound for the next start to go on with it.
void check_records() {
  const SharedState& s = shared_state();
  if (!terminated(s.macro_name, sizeof s.macro_name)) __builtin_trap();
  if (s.macro_pos > sizeof(MacroText)) __builtin_trap();
  const MacroCallStack* calls = macro_call_stack();
  if (calls->depth > macro::MAX_CALL_DEPTH) __builtin_trap();
  for (int i = 0; i < calls->depth; ++i)
    if (!terminated(calls->frames[i].macro_name, sizeof calls->frames[i].macro_name))
      __builtin_trap();
  for (const auto& slot : variable_table()->slots)
    if (!terminated(slot, sizeof slot)) __builtin_trap();
  constexpr size_t HISTORY_LINE = 64;
  for (size_t at = 0; at < sizeof(HistoryBuffer); at += HISTORY_LINE)
    if (!terminated(history_buffer()->bytes + at, HISTORY_LINE)) __builtin_trap();
}

// Three files of C:\ARC\MAIL, tagged as the first byte says.
void fill_list(uint8_t tags) {
  settings().smax = 4;
  settings().imax = 8;
  if (work_buffers_allocate() != 0) std::abort();
  work_buffers_clear();
  clear_lists();
  std::strcpy(shared_state().list_dir, "C:\\ARC");
  SectionRec& mail = list_sections()[0];
  mail.kind = SECT_DIR;
  std::strcpy(mail.path, "MAIL");
  std::strcpy(mail.title, "MAIL");
  mail.set_view_first(0, 0);
  mail.set_view_count(0, 3);
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    ItemRec& it = list_items()[allocate_item()];
    it.flags = static_cast<uint16_t>(ITEM_USED | ITEM_PRESENT);
    set_item_family(it, 1);
    std::snprintf(it.payload.dir.name, DIR_NAME_BYTES, "M%d.TXT", i);
    if (tags & (1u << i)) {
      set_flag(it, ITEM_TAGGED, true);
      ++count;
    }
  }
  shared_state().tag_count = static_cast<uint16_t>(count);
}

}  // namespace

// A command too long for the hand-off would run as our child: none starts.
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOENT;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/tova-macro-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_dir = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  std::filesystem::create_directories(g_dir / "ARC" / "MAIL");
  for (int i = 0; i < 3; ++i)
    std::ofstream(g_dir / "ARC" / "MAIL" / ("M" + std::to_string(i) + ".TXT"));
  // Programs that the extension search finds, so that command lines hand
  // over; the files are empty and never run.
  std::filesystem::create_directories(g_dir / "BIN");
  for (const char* name : {"REC.EXE", "LESS.COM", "EDIT.BAT"}) std::ofstream(g_dir / "BIN" / name);
  std::string error;
  if (!dos::drives_init_for_test("C=" + g_dir.string(), &error)) std::abort();
  setenv("PATH", (g_dir / "BIN").c_str(), 1);
  setenv("TMP", g_dir.c_str(), 1);

  if (!launcher_link::create_block(16, &g_block, &error)) std::abort();
  HandoffArea* area = handoff_area_of(g_block.base);
  *area = HandoffArea{};
  std::memcpy(area->signature, launcher_link::SIGNATURE, sizeof area->signature);
  area->shared_state_offset = SHARED_STATE_SEGMENT_OFFSET;
  launcher_link::attach_for_test(&g_block);
  launcher_segment_forget();
  if (shared_state_acquire() == nullptr) std::abort();
  set_program_end_for_test(hand_over);

  vram::use_backend(vram::Backend::Headless);
  headless_screen::set_terminal_size(80, 25);
  g_hooks = shell_command_hooks();
  g_hooks.builtin_word = builtin_word;
  set_command_hooks(&g_hooks);
  macro::install_interpreter({read_command_key, key_spec::parse});
  ctrl_break::install();
  signal(SIGVTALRM, loop_break);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  uint8_t flags = data[0];
  std::string rest(bytes + 1, size - 1);
  size_t lf = rest.find('\n');
  std::string invocation = rest.substr(0, lf);
  std::string section = lf == std::string::npos ? "" : rest.substr(lf + 1);
  size_t nul = section.find('\0');
  std::string key_bytes = nul == std::string::npos ? "" : section.substr(nul + 1);
  if (nul != std::string::npos) section.resize(nul);
  {
    std::ofstream out(g_dir / "TOVA.CFG", std::ios::binary | std::ios::trunc);
    out << "[MCR]\r\n" << section;
  }

  dos::change_dir("C:\\ARC");
  handoff_area_of(g_block.base)->handoff_marker = MARKER_FIRST_START;
  shared_state() = SharedState{};
  settings() = Settings{};
  settings().mcr_pos = 7;
  settings().command_keys[0][0] = KEY_UP;
  settings().command_keys[1][0] = KEY_DN;
  std::strcpy(settings().editor_command, "EDIT");
  std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  fill_list(flags);
  keyboard::headless::reset(keyboard::headless::Shift::HeadOfInput);
  keyboard::headless::on_wait(empty_wait);
  g_empty_waits = 0;
  for (char c : key_bytes) push_key(static_cast<uint8_t>(c));
  if (flags & 0x08) keyboard::headless::set_shift_state(keyboard::SHIFT_SHIFT);
  if ((flags & 0x10) && screen_start(1) > 0) screen_mark_up();

  arm_loop_break(LOOP_BREAK_USEC);
  bool resumed = false;
  for (int start = 0; start <= RESTARTS_MAX; ++start) {
    try {
      if (!resumed) {
        int result = run_command_string(invocation.c_str(), (flags >> 5) % 3);
        (void)result;
      } else {
        // The start-up's restart: the macro, the tag step, the next item.
        SharedState& s = shared_state();
        arm_loop_break(LOOP_BREAK_USEC);
        if (s.run_flags & RUN_MACRO_RUNNING) macro::resume_macro();
        finish_tag_step();
        if (run_mode(s) == RUN_MODE_COMMAND_STRING && (s.run_flags2 & RUN2_TAG_RUN))
          continue_command_string();
        s.run_flags2 = static_cast<uint8_t>(s.run_flags2 & ~RUN2_TAG_RUN);
      }
      break;
    } catch (const HandedOver&) {
      // The launcher would run the command and start the program again.
      check_records();
      if (restore_work_data() != 0) __builtin_trap();
      handoff_area_of(g_block.base)->handoff_marker = MARKER_RESTARTED;
      resumed = true;
    }
  }
  arm_loop_break(0);
  check_records();
  if (vram::is_open()) screen_stop();
  // Whatever a hand-off left in the store goes with it.
  if (saved_backing() != StoreBacking::None) restore_work_data();
  work_buffers_release();
  return 0;
}
