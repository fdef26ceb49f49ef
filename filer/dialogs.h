// The filer's two choice boxes: the sort order (kind, then ascending or
// descending) and the drive to show.
#pragma once

// The sort key: picks a kind and an order and sorts the list (no kind: the
// directory is read again in the system's order). ESC at the kind keeps
// everything; ESC at the order keeps the new kind but sorts nothing now.
void sort_dialog();

// The drive key: one letter; that drive's current directory is shown. A
// letter that names no drive shows the current drive's directory again;
// ESC changes nothing.
void drive_dialog();
