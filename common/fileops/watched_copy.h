// While one is alive, the platform's copy of one file's data reports to the
// progress window: a file that takes longer than half a second shows its
// percentage at the given column of the window's line.
#pragma once

#include "platform/dos.h"

constexpr int PERCENT_BESIDE_NAME = 15;  // after the 13 columns of a name

class WatchedCopy {
 public:
  explicit WatchedCopy(int percent_column = PERCENT_BESIDE_NAME);
  ~WatchedCopy();
  WatchedCopy(const WatchedCopy&) = delete;
  WatchedCopy& operator=(const WatchedCopy&) = delete;

 private:
  dos::CopyProgressHook before_ = nullptr;
  bool watching_ = false;
};
