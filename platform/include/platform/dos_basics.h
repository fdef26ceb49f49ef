// What the DOS service and its host side share about drives: how many
// letters there are, and the hook that hears of a drive that is not ready.
#pragma once

namespace dos {

constexpr int DRIVE_COUNT = 26;

// Called with the drive number (0 = A) when a mapped drive's host directory
// is missing or unreadable; the DOS call then fails with ERR_FAIL_ON_INT24.
using CriticalErrorHandler = void (*)(int drive);

}  // namespace dos
