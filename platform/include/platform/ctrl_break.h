// Ctrl-Break / STOP (SIGINT on the host) and DOS break checking.
#pragma once

namespace ctrl_break {

// Installs the handler that lets the program go on after a break: the break
// is counted and otherwise ignored. It stays for the rest of the run and is
// not inherited by programs started later (they get the default). A program
// that the launcher started with SIGINT held gets the break that came while
// it started here, counted.
void install();
bool installed();
// Breaks seen in this run, from its first call of any function here.
int count();
// Counts a break that did not reach this program's handler: a child that
// the user's break ended.
void note();

// DOS break checking (INT 21h AX = 3300h / 3301h); off at program start.
bool checking();
void set_checking(bool on);

}  // namespace ctrl_break
