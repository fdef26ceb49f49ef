#include "common/ui/fkey_labels.h"

#include "common/text/sjis.h"

namespace {
char g_labels[FKEY_SLOTS][FKEY_LABEL_BYTES + 1];
}

void fkey_label_set(int slot, const char* label) {
  if (slot < 1 || slot > FKEY_SLOTS) return;
  sjis::copy(g_labels[slot - 1], label ? label : "", FKEY_LABEL_BYTES);
}

const char* fkey_label(int slot) {
  if (slot < 1 || slot > FKEY_SLOTS) return "";
  return g_labels[slot - 1];
}
