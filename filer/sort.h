// The filer's orders: by name, extension or date, ascending or descending,
// kept in SharedState so that every directory read applies them.
#pragma once

#include "filer/dir_entry.h"

// Sorts the count entries of table in place, each record moving whole with
// its tag, in the order SharedState keeps. Does nothing without a sort kind
// or without entries.
void sort_entries(DirEntry* table, int count);
