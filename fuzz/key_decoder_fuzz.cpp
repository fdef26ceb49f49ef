// Terminal input of any kind, split anywhere, decodes into keys the
// keyboard can hold and read back.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

// The first byte picks both the split point and the shift source; the rest is decoded in two
// pieces, and the resulting events are drained through a KeyboardState.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The + 1 permits a split at the very end and avoids dividing by zero: 7 with four bytes gives
  // 2.
  size_t split = data[0] % (in.size() + 1);
  keys::KeyDecoder decoder;
  std::vector<keys::KeyEvent> events;
  decoder.feed(in.substr(0, split), 0, &events);
  decoder.feed(in.substr(split), 1, &events);
  decoder.tick(1000, &events);
  keys::KeyboardState state;
  state.set_shift_source(data[0] & 1 ? keys::ShiftSource::HeldKeys
                                     : keys::ShiftSource::HeadOfInput);
  for (const keys::KeyEvent& e : events) state.push(e);
  // Time bounds this to 2000 rounds, even if keys remain.
  for (int32_t t = 0; !state.empty() && t < 100000; t += 50) {
    state.shift_state(t);
    if (state.console_read_byte(t) < 0) state.bios_key_read(t);
  }
  // Input still pending after the tick at 1000 traps.
  return decoder.pending() ? __builtin_trap(), 0 : 0;
}
