// The filer's directory table: the entries of the directory it shows, read
// into the work data (records 1-510 of DirectoryBuffer) so that they and
// their tags outlive a hand-off, and the command layer's view of them: the
// tag iterator and the $ codes.
//
//   $#  the entry's name              $<  the name; starts a tag run
//   $@  the full path; starts a run   $.  (nothing) makes its directory current
//   $:  the directory handed to the filer (list_dir)
//   $1-$9, $0, $A-$Y  a macro variable
#pragma once

#include <cstddef>
#include <cstdint>

#include "filer/dir_entry.h"
#include "platform/le.h"

constexpr int MAX_ENTRIES = 510;

// Entry i (0-based) is record i + 1 of the work data's directory table.
DirEntry* dir_entries();
// record_count - 1, or 0 when the directory gave no entry.
int entry_count();
// The filer's current directory ("C:\NET", "C:\" for a root), 80
// characters at most; the shell writes it before it starts the filer.
char* filer_path();

// Reads the directory of filer_path(): the directories (".." first, "."
// left out), then the plain, read-only and hidden files, sorted when a sort
// kind is set; clears every tag. A path that cannot be entered gives way to
// the current directory, which the path then names, so that every entry lies
// where its full path says. 0 when an entry was read, else -1.
int read_directory();
// As read_directory, for a path whose directory was made current on its
// drive just now.
int read_entered_directory();
// One search with the pattern fills the table: the directories, neither
// hidden nor system, then the plain, read-only and hidden files, each group
// in the order found; directories first when it cannot hold them all.
void read_entries(const char* pattern);
// True when the last read stopped at MAX_ENTRIES with more to come.
bool directory_was_cut();

// With tags: clears all. Without: tags every entry that is not a directory.
void toggle_all_entry_tags();
void clear_all_entry_tags();

// The next tagged entry from tag_scan on, its text in the form (1 the full
// path, else the name) in out (81 bytes): 1, else 0. While a tag run is
// active and tags remain, a miss searches once more from the first entry.
// A full path longer than 80 characters is left empty, never cut.
// An entry is named by the file it was read as: its DOS name now (an alias
// renumbers when a name before it goes). A tagged entry whose file is gone
// loses its tag and is passed over; entry_text leaves its text empty.
int next_tagged_entry(int form, char* out);
void entry_text(int form, int index, char* out);
// Without a tag run the entry a command was started on is marked for the
// iterator (".." never is); the command layer takes the mark off again.
char* expand_entry_code(char* out, size_t room, const char* code, int entry);

// Sizes in bytes, the true size of an entry of 4 GiB or more included.
uint64_t entry_size(int index);
uint64_t listed_bytes();
uint64_t tagged_bytes();

struct CommandHooks;
// The command layer's view of the filer (its $ codes, tags, and KYRA, which
// switches to the log browser), which TOVAD's program record carries.
const CommandHooks& filer_command_hooks();
