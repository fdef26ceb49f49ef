// The file operations of both programs: one file copied into a directory
// with the questions about a missing directory and an existing file, whole
// directory trees copied or deleted, and one file appended to another.
// Results: 0 done, 1 skipped at the user's wish, -1 failed; every failure is
// shown once, here, in the error box.
#pragma once

#include "platform/find_record.h"

// How a copy settles a file that is already there; chosen once, kept for the run.
enum : int {
  CONFLICT_ASK = 0,
  CONFLICT_NEWER = 1,  // only when the source is not older
  CONFLICT_OVERWRITE = 2,
};
int& conflict_mode();
// 0, or the drive (0 = A) + 2 of the last critical error; cleared by whoever reports it.
int& crit_error();
// The window in which each file's name is shown while it is handled; 0 = none.
int& progress_window();
// The filer's statements expand environment references in every argument
// and show the progress window; the filer sets it at its start.
bool& filer_file_statements();

// The critical-error hook: records the drive, and the call that met it fails.
void crit_error_handler(int drive);
void install_crit_error_handler();

// Copies the file entry.name of source_dir into destination_dir. A null
// source_dir only makes sure destination_dir exists (asking to create it;
// one that is there but cannot be written is an error). The copy goes under
// the source's host name: the file it meets there is the one of that host
// name, whatever DOS name either has (an alias is numbered per directory).
// The entry's time and date are those of the source afterwards. A failure
// names the file it could not read or the place it could not write.
int copy_file(const char* source_dir, const char* destination_dir, dos::FindRecord* entry);
// Whether the last copy_file that returned 0 wrote its file (not when the
// existing one was newer, nor when only the directory was asked for).
bool copy_arrived();
// copy_file for an entry a directory search just found, into a directory
// that the caller made and that holds only what it copied there since.
int copy_found_file(const char* source_dir, const char* destination_dir, dos::FindRecord* entry);

enum : int {
  TREE_COPY = 0,
  TREE_DELETE = 1,
  // The move of a tree: each file copied, then deleted from the source once
  // its copy arrived whole (the same entry, size and time, its own host name).
  TREE_DELETE_ARRIVED = 2,
};
// The tree source_parent\name (source_parent alone for a null name): copied
// to destination_parent\name, or its contents deleted (the top directory
// stays for the caller). 0 when the whole tree was handled, else -1.
int tree_walk(int mode, const char* source_parent, const char* destination_parent,
              const char* name);
// Levels of directories below the top that a walk goes into.
constexpr int TREE_LEVELS_MAX = 15;

// Appends source to target (created when missing), without the target's
// trailing end-of-file mark. 0, or -1 with the target as it was.
int append_file(const char* target, const char* source);

// make_path, and the error box for a path that does not fit (false).
bool join_or_report(char* out, const char* directory, const char* name);

// Writes a name into the progress window, when there is one.
void show_progress(const char* format, const char* name);
