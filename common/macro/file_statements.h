// The file statements of a macro: .C copies, .A appends, .D deletes and .M
// moves. Each takes its statement line (split in place) and returns 0, or
// the failing file operation's result (or -1), which ends the run.
#pragma once

namespace macro {

int copy_statement(char* line);    // .C source,destination
int append_statement(char* line);  // .A target,source
int delete_statement(char* line);  // .D path
int move_statement(char* line);    // .M source,destination

}  // namespace macro
