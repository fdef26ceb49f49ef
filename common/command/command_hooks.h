// What the command layer needs of the program it runs in: the program's own
// $ codes and tag iterator over its items (the shell's list items, the
// filer's directory entries), the temporary mark of the item a command was
// started on, the tag step after a run, the built-in word KYRA, and the
// repaint after a run that stayed in this process. The start-up installs
// the set that the program's record names.
#pragma once

#include <cstddef>
#include <cstdint>

struct CommandHooks {
  // Writes the text of the code at `code` (a '$' and the character after it)
  // for the item the command was started on (-1: none) at `out`, within
  // `room` bytes including the NUL. Returns the end of what was written.
  char* (*expand_code)(char* out, size_t room, const char* code, int item) = nullptr;
  // The tag iterator: 1 with the next tagged item's text in the given form
  // (0 and 2 the name, 1 the full path, 3 the directory) in `out`
  // (81 bytes), else 0. Name-only lookups use form 0.
  int (*next_tagged_name)(int form, char* out) = nullptr;
  // Whether a run may be started on this item when nothing is tagged.
  bool (*item_runnable)(int item) = nullptr;
  bool (*item_tagged)(int item) = nullptr;
  void (*set_item_tag)(int item, bool on) = nullptr;
  // The program's part of finish_tag_step: removes the tag at tag_scan and
  // steps past it.
  void (*step_past_tagged)() = nullptr;
  // The built-in word KYRA: the shell starts the filer, the filer the log
  // browser.
  void (*builtin_word)() = nullptr;
  // A failed macro run: every tag goes and tag_count ends at 0.
  void (*clear_all_tags)() = nullptr;
  // A run over the tagged items has nothing left (may be null).
  void (*tags_done)() = nullptr;
  // A run started by a key has ended in this process (no launcher, or the
  // command never left): the program shows what it did (may be null).
  void (*run_ended)() = nullptr;
};

// The $ codes that read alike in both programs, over the program's tag
// iterator (hooks.next_tagged_name), and how the program's own differ:
//
//   $#  the next tagged item in hash_form      $:  list_dir
//   $.  (nothing) enter_directory              $@  the full path; a tag run
//   $<  the name; a tag run                    $1-$9, $0, $A-$Y  a variable
//
// Before the codes are expanded for the item a command was started on while
// no tag run is active, a runnable item is marked, so that the iterator
// finds it (expand_command_text takes the mark off again).
struct TagCodes {
  // The shell's $# is the section directory (form 3), the filer's the name.
  int hash_form = 0;
  // Makes the directory of the next tagged item current: false when none
  // is tagged.
  bool (*enter_directory)() = nullptr;
  // $< names the file from its own directory, made current first; without
  // a tagged item it is then empty.
  bool name_enters_directory = false;
  // The program's own codes, tried before a variable name: the end of the
  // text of code c written at out, or null when c is none of them.
  char* (*own_code)(char c, char* out, size_t room) = nullptr;
};

// Writes the text of the code at `code` (a '$' and its character) for the
// item (-1: none) at out, within room bytes including the NUL: the
// expand_code of a program that describes its codes by a TagCodes.
char* expand_tag_code(const CommandHooks& hooks, const TagCodes& codes, char* out, size_t room,
                      const char* code, int item);

// Copies text to out within room bytes including the NUL, a two-byte
// character whole or not at all; returns the end.
char* put_code_text(char* out, size_t room, const char* text);

// KYRA's common part: the four position words of SharedState go to 0, and
// start_filer with the program's own view flags and tag_run are cleared.
void start_view_afresh(uint16_t view_flags);

// The set of this program; null until the start-up installs one (then no
// command runs).
void set_command_hooks(const CommandHooks* hooks);
const CommandHooks* command_hooks();
