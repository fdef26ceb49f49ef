#include "common/ui/fkey_labels.h"

#include <cstring>

#include "common/text/sjis.h"

namespace {
// FKEY_LABELS: slot 0 is not used.
char g_labels[FKEY_SLOTS + 1][FKEY_LABEL_BYTES + 1];
uint32_t g_changes = 0;
}  // namespace

void fkey_label_set(int slot, const char* label) {
  if (slot < 1 || slot > FKEY_SLOTS) return;
  char* stored = g_labels[slot];
  if (label == nullptr) {
    std::memset(stored, 0, sizeof g_labels[slot]);
  } else {
    size_t n = sjis::copy(stored, label, FKEY_LABEL_BYTES);
    // A lead byte that ends the text would pair with the padding.
    if (n > 0 && sjis::is_lead(stored[n - 1]) && !sjis::is_trail_at(stored, n - 1)) --n;
    std::memset(stored + n, ' ', FKEY_LABEL_BYTES - n);
    stored[FKEY_LABEL_BYTES] = '\0';
  }
  ++g_changes;
}

const char* fkey_label(int slot) {
  if (slot < 1 || slot > FKEY_SLOTS) return "";
  return g_labels[slot];
}

uint32_t fkey_labels_changes() { return g_changes; }
