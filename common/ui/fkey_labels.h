// Labels of the function-key line, one per function-key slot 1-60: F1-F15,
// then SHIFT+, CTRL+ and SHIFT+CTRL+F1-F15.
#pragma once

#include <cstdint>

constexpr int FKEY_SLOTS = 60;
constexpr int FKEY_LABEL_BYTES = 6;

// Stores the label of a slot, cut to the whole characters that fit in six
// bytes and padded with blanks to six; an empty text stores six blanks. A
// null text forgets the slot (as at program start: the line shows nothing
// there). The line is not drawn here: the change marks it, and its next
// draw (the next key poll's) shows it.
void fkey_label_set(int slot, const char* label);
// The stored label: six bytes, or "" for a slot never set.
const char* fkey_label(int slot);
// Counts the changes of the labels, so that the line can tell whether it
// shows the labels stored now.
uint32_t fkey_labels_changes();
