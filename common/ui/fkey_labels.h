// Labels of the function-key line, one per function-key slot 1-60.
#pragma once

constexpr int FKEY_SLOTS = 60;
constexpr int FKEY_LABEL_BYTES = 6;

void fkey_label_set(int slot, const char* label);
const char* fkey_label(int slot);  // "" when none
