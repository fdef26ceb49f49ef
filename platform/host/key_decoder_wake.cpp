// When a wait for a key ends without one.
#include <algorithm>

#include "platform/key_decoder.h"

namespace keys {

void WakeSchedule::tell(int32_t now_ms, int32_t within_ms) {
  told_ = true;
  if (within_ms < 0) return;
  int32_t due = now_ms + std::min(within_ms, LONGEST_TOLD_MS);
  if (!has_due_ || due - due_ms_ < 0) {
    due_ms_ = due;
    has_due_ = true;
  }
}

int32_t WakeSchedule::timeout_ms(int32_t now_ms, const KeyDecoder& decoder,
                                 const KeyboardState& state, const int32_t* host_due_ms) const {
  int32_t timeout = told_ ? LONGEST_WAIT_MS : UNTOLD_WAIT_MS;
  auto until = [&](int32_t due) { timeout = std::clamp<int32_t>(due - now_ms, 0, timeout); };
  if (decoder.pending()) until(decoder.decision_due_ms());
  if (has_due_) until(due_ms_);
  if (host_due_ms) until(*host_due_ms);
  // A caller at work may time it without telling (a copy that polls for
  // ESC between files, a test that waits for a file).
  bool working = waited_ && now_ms - wait_end_ms_ > WORK_BETWEEN_POLLS_MS;
  if (state.needs_polling() || working) until(now_ms + POLLING_WAIT_MS);
  return timeout;
}

void WakeSchedule::begin_wait(int32_t now_ms) {
  told_ = false;
  if (has_due_ && due_ms_ - now_ms <= 0) has_due_ = false;
}

// The caller looks after the wait: a time that has come is seen.
void WakeSchedule::end_wait(int32_t now_ms) {
  waited_ = true;
  wait_end_ms_ = now_ms;
  if (has_due_ && due_ms_ - now_ms <= 0) has_due_ = false;
}

}  // namespace keys
