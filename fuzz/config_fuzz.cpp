// Any bytes as TOVA.CFG: the reader never reads or writes past a buffer,
// every text it stores stays terminated inside its field, and the places it
// keeps for later readers lie inside the text they read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/startup/config.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/text/line_reader.h"
#include "common/ui/fkey_labels.h"
#include "platform/dos.h"

namespace {

std::filesystem::path g_dir;

bool terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/tova-config-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_dir = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  std::string error;
  if (!dos::drives_init_for_test("C=" + g_dir.string(), &error)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_dir / "TOVA.CFG", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  shared_state() = SharedState{};
  std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  int result = read_config();
  if (result != 0 && result != -1) __builtin_trap();

  const Settings& s = settings();
  if (!terminated(s.filer_command, sizeof s.filer_command)) __builtin_trap();
  if (!terminated(s.editor_command, sizeof s.editor_command)) __builtin_trap();
  for (const auto& command : s.func_commands)
    if (!terminated(command, sizeof command)) __builtin_trap();
  for (const auto& command : s.grph_commands)
    if (!terminated(command, sizeof command)) __builtin_trap();
  for (int slot = 1; slot <= FKEY_SLOTS; ++slot)
    if (std::strlen(fkey_label(slot)) > FKEY_LABEL_BYTES) __builtin_trap();
  // Positions count in the text the readers read: a UTF-8 file's Shift-JIS
  // text, which a broken sequence's stand-in can make longer than the file.
  std::string text;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!text_file_to_sjis(bytes, &text)) text.assign(bytes);
  for (uint32_t pos : s.browse_pos)
    if (pos > text.size()) __builtin_trap();
  if (s.mcr_pos > text.size() || s.menu_pos > text.size()) __builtin_trap();
  if (s.smax < 0 || s.imax < 0) __builtin_trap();
  return 0;
}
