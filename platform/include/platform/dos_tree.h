// The removals of a tree delete, several under way at once on a few threads
// of their own, in several directories at a time: removals in one directory
// wait for each other (a file system locks the directory for each, and a
// disk that discards the blocks of each removed file makes each wait for
// its discard), removals in different directories do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/find_record.h"

namespace dos {

// The removals in one directory of a tree delete, the one whose search a
// record is of. remove() does what remove_found does for the entry the
// search found last, but may return before the entry is gone, and tells no
// result: a tree delete does not act on one.
class RemovalBatch {
 public:
  // search: a record of the directory's search, while it goes on. above:
  // the batch of the directory that holds this one in the same delete, or
  // nullptr for the top of the delete. A directory that cannot be had here
  // leaves the batch unusable (usable() false).
  RemovalBatch(const FindRecord& search, RemovalBatch* above);
  ~RemovalBatch();
  RemovalBatch(const RemovalBatch&) = delete;
  RemovalBatch& operator=(const RemovalBatch&) = delete;

  bool usable() const;
  // false when the entry is not one of the directory's (nothing was done).
  bool remove(const FindRecord& found);
  // Nothing more is to go from the directory. Below the top, the directory
  // itself is removed once everything asked for in it and below it is done
  // (one that still holds an entry stays), and close() returns true at once:
  // the caller leaves the directory alone. At the top (or without a batch
  // above) close() returns false once every removal of the delete is done.
  bool close();

  struct State;

 private:
  State* state_ = nullptr;
  bool top_ = true;
};

// For tests: every removal handed on to the workers, a few at a time, also
// in a delete too small to be worth it (true), or only where it pays (false).
void hand_on_every_removal(bool every);

namespace detail {

struct Listing;

// As copy_new_at (dos_internal.h), and what it read: the source entry
// itself (a link as a link) as it was when the copy began.
uint16_t copy_new_at(int from_dir, const std::string& name, int to_dir, const std::string& to,
                     int to_umask, bool replace, FileInfo* read);

// The directory that the search of a record reads: its descriptor (the
// search's own, open while the search goes on), its host path ("" for "/"),
// its listing, and the index in it of the entry that the record's last step
// found (SIZE_MAX for "." and ".."). false when the search has ended.
bool search_directory(const FindRecord& record, int* dir_fd, std::string* host_dir,
                      std::shared_ptr<const Listing>* listing, size_t* found);

}  // namespace detail
}  // namespace dos
