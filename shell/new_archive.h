// tova --new NAME DIR: a first configuration and list file for an archive
// that is already on disk.
#pragma once

// Exit codes of the generator.
constexpr int NEW_ARCHIVE_OK = 0;
constexpr int NEW_ARCHIVE_FAILED =
    1;  // nothing written: a file exists, DIR is unusable, a write failed
constexpr int NEW_ARCHIVE_USAGE = 2;  // the command line is wrong

// The arguments after "--new" (NAME and DIR, in the terminal's encoding).
// Looks at DIR through the drive map of TOVA_DRIVES and writes DIR/TOVA.CFG
// and DIR/NAME.LST (NAME in capitals, the list's title as given) in
// Shift-JIS, never over an existing file. What it wrote and how to start
// goes to standard output; warnings and errors to standard error. Returns
// one of the codes above.
int new_archive_main(int argc, const char* const* argv);
