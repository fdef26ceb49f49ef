// The dialog and utility statements of a macro. Each takes its statement
// line (split in place) and returns 0 to go on or -1 to end the run.
#pragma once

namespace macro {

int message_statement(char* line);   // .? text / .? title text [W]
int question_statement(char* line);  // .Q [title,]text
// .S title,count,width,variable and the count entry lines after it, which
// it consumes.
int select_statement(char* line);
int write_statement(char* line);         // .> file[,text[,Y]]
int key_statement(char* line);           // .K spec,spec,...
int change_dir_statement(char* line);    // .# D:\DIR
int exit_code_statement(char* line);     // .B n
int editor_statement(char* line);        // .E word
int run_variable_statement(char* line);  // .X $v

}  // namespace macro
