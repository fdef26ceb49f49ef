/*
 * Keeps the function-key labels in per-run state as fixed-width, blank-padded text, and counts
 * each accepted store so that the drawing code can compare counts instead of texts.
 */
#include "common/ui/fkey_labels.h"

#include <cstring>

#include "common/text/sjis.h"
#include "platform/run_state.h"

namespace {
struct FkeyLabels {
  // FKEY_LABELS: slot 0 is not used.
  char labels[FKEY_SLOTS + 1][FKEY_LABEL_BYTES + 1] = {};
  uint32_t changes = 0;
};
FkeyLabels& labels() { return run::state<FkeyLabels>(); }
}  // namespace

void fkey_label_set(int slot, const char* label) {
  if (slot < 1 || slot > FKEY_SLOTS) return;
  FkeyLabels& l = labels();
  char* stored = l.labels[slot];
  if (label == nullptr) {
    // An all-zero slot reads back as "", which fkey_line_draw tells apart from a label of six
    // blanks by its first byte.
    std::memset(stored, 0, sizeof l.labels[slot]);
  } else {
    size_t n = sjis::copy(stored, label, FKEY_LABEL_BYTES);
    // A lead byte that ends the text would pair with the padding.
    if (n > 0 && sjis::is_lead(stored[n - 1]) && !sjis::is_trail_at(stored, n - 1)) --n;
    // With "AB", n is 2 and four blanks follow.
    std::memset(stored + n, ' ', FKEY_LABEL_BYTES - n);
    stored[FKEY_LABEL_BYTES] = '\0';
  }
  // Storing the same text again counts too, so the line is redrawn.
  ++l.changes;
}

const char* fkey_label(int slot) {
  if (slot < 1 || slot > FKEY_SLOTS) return "";
  return labels().labels[slot];
}

uint32_t fkey_labels_changes() { return labels().changes; }
