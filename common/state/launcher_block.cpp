/*
 * Looks up the launcher's segment once and answers from it where the handoff area and shared block
 * lie, whether this is a restart and how the last command ended. Access goes through
 * launcher_segment(), so the signature is checked before the segment is used.
 */
#include "common/state/launcher_block.h"

#include <cstring>

#include "platform/launcher_link.h"
#include "platform/run_state.h"

namespace {

struct LauncherLook {
  // Set even when nothing is found, so a null segment is remembered too.
  bool looked = false;
  uint8_t* segment = nullptr;
  uint8_t own_exit_code = 0;
};
LauncherLook& look() { return run::state<LauncherLook>(); }

}  // namespace

uint8_t* launcher_segment() {
  LauncherLook& l = look();
  if (!l.looked) {
    l.looked = true;
    uint8_t* parent = launcher_link::segment();
    if (parent && std::memcmp(parent + HANDOFF_AREA_OFFSET, "TOVA", 4) == 0) l.segment = parent;
  }
  return l.segment;
}

HandoffArea* handoff_area() {
  uint8_t* segment = launcher_segment();
  return segment ? handoff_area_of(segment) : nullptr;
}

SharedState* launcher_shared_state() {
  uint8_t* segment = launcher_segment();
  if (segment == nullptr) return nullptr;
  // The handoff area ends at 31Eh: offset 400h passes the lower bound, 300h gives null.
  size_t offset = handoff_area_of(segment)->shared_state_offset.get();
  // A block that would reach outside the segment cannot be the launcher's.
  if (offset < HANDOFF_AREA_OFFSET + sizeof(HandoffArea) ||
      offset + SHARED_STATE_BYTES > launcher_link::SEGMENT_BYTES)
    return nullptr;
  return reinterpret_cast<SharedState*>(segment + offset);
}

bool launcher_restart() {
  HandoffArea* area = handoff_area();
  return area != nullptr && area->handoff_marker != 0;
}

uint8_t last_exit_code() {
  HandoffArea* area = handoff_area();
  return area ? area->exit_code : look().own_exit_code;
}

void note_exit_code(int code) {
  // Only the low byte is kept: 256 becomes 0, -1 becomes 255.
  uint8_t own = static_cast<uint8_t>(code & 0xFF);
  look().own_exit_code = own;
  // A command run as our child under the launcher is still the last one.
  if (HandoffArea* area = handoff_area()) area->exit_code = own;
}

void launcher_segment_forget() {
  LauncherLook& l = look();
  // own_exit_code survives the reset.
  l.looked = false;
  l.segment = nullptr;
}
