// The filer's orders: by name, extension or date, ascending or descending,
// kept in SharedState so that every directory read applies them.
#pragma once

// Sorts the entries in place, each record moving whole with its tag. Does
// nothing without a sort kind or without entries.
void sort_entries();
