// The removals of a tree delete, several under way at once on a few threads
// of their own: a disk that discards the blocks of each removed file before
// the removal returns makes one removal after another wait for every
// discard in turn.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/find_record.h"

namespace dos {

// The removals in one directory, the one a search was just started in.
// remove() does what remove_found does for the entry the search found last,
// but may return before the entry is gone (where the first removals on the
// file system were slow), and tells no result: a tree delete does not act
// on one. wait() (and the end of the batch) returns once every removal
// asked for has been done.
class RemovalBatch {
 public:
  // dir: the DOS path of the directory searched. A directory that cannot be
  // had here leaves the batch unusable (usable() false).
  explicit RemovalBatch(const char* dir);
  ~RemovalBatch();
  RemovalBatch(const RemovalBatch&) = delete;
  RemovalBatch& operator=(const RemovalBatch&) = delete;

  bool usable() const;
  // false when the entry is not one of the directory's (nothing was done).
  bool remove(const FindRecord& found);
  void wait();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// For tests: every removal handed on to the workers, as on a file system
// where removals are slow (true), or only where they are (false).
void hand_on_every_removal(bool every);

}  // namespace dos
