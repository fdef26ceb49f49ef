// Copies made ahead as unnamed files and named once their turn comes: what
// dos_copy.cpp gives the tree copy of dos_tree.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace dos::detail {

// The copy of a small regular file `name` of from_dir as an unnamed file of
// to_dir, with the source's data, permission bits and times, for
// link_prepared to name; safe on any thread, as it tells no progress. -1
// with *result ERR_* when the copy failed, or OK when copy_new_at is to do
// it; *size: the bytes copied.
int prepare_unnamed(int from_dir, const std::string& name, int to_dir, int to_umask,
                    uint16_t* result, uint64_t* size);
// Gives a prepared file the name `to` in to_dir, unless that is taken
// (ERR_FILE_EXISTS); the descriptor is closed either way. *redo: the host
// cannot name such files, and copy_new_at is to make the copy.
uint16_t link_prepared(int fd, int to_dir, const std::string& to, bool* redo);
// Tells the copy progress hook, on the thread that set it.
void tell_copy_progress(uint64_t done, uint64_t total);

}  // namespace dos::detail
