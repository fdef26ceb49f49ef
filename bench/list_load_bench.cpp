// Driver for the list benchmark (the list-load row of bench/run.sh):
// generates an archive whose list fills the largest tables (SMAX 585, IMAX
// 819) and loads it as the shell does at start, once per process, so the
// row can time whole runs against find(1) over the same tree.
//
//   list_load_bench --generate DIR   writes the archive under DIR
//   list_load_bench --generate DIR --sections N
//                                    a list of N file sections (N files)
//   list_load_bench --generate DIR --files M
//                                    50 sections of every kind but forums
//                                    over a tree of M files (at least 100)
//   list_load_bench DIR              loads it: select the list, read the list
//                                    file, build every section
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/startup/config.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "platform/dos.h"
#include "shell/list_file.h"
#include "shell/list_messages.h"
#include "shell/list_model.h"
#include "shell/list_select.h"
#include "shell/section_build.h"

namespace {

// Writes an archive tree of a known shape, or loads such a tree and prints what the loader found.
// The generators share write, numbered and write_list: each puts its files under ARC, gathers one
// list line per section, and finishes with the list and a configuration file beside ARC. Loading
// maps the same directory to drive C and finds the configuration by its fixed name, so a tree has
// to be generated by an earlier run.
constexpr int FORUMS = 8;
constexpr int FIRST_LIST_BOARDS = 20;
constexpr int SECOND_LIST_BOARDS = 10;
constexpr int DIRECTORIES = 10;
constexpr int DIRECTORY_FILES = 20;
constexpr int TITLED = 5;
constexpr int TITLED_FILES = 20;
constexpr int TITLED_EXTRA_FILES = 2200;  // in the collections' directories, untitled
// Tops the item count up to IMAX: 8 forums of 52, 10 directories of 20 and 5 collections of 20
// make 716, and 103 single files bring it to 819. A change to a count above, other than
// TITLED_EXTRA_FILES, has to be balanced here.
constexpr int FILE_SECTIONS = 103;
constexpr int SMAX = 585;
constexpr int IMAX = 819;

// Missing parent directories are created first, so callers may write in any order. An existing
// file is replaced but nothing else is removed: generating over an older tree keeps that tree's
// extra files.
void write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The format must take exactly one int; a result longer than 63 characters is cut.
std::string numbered(const char* format, int n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, n);
  return buffer;
}

// Each caller passes its own number of list lines as smax, so SMAX matches the list exactly, while
// IMAX stays at 819. The file name TOVA.CFG must agree with the path set in load.
void write_list(const std::filesystem::path& root, const std::string& list, int smax) {
  write(root / "BENCH.LST", list);
  write(root / "TOVA.CFG", "[LIST]\r\nSMAX=" + std::to_string(smax) + "\r\nIMAX=" +
                               std::to_string(IMAX) + "\r\nMENU=Bench\tBENCH.LST\tC:\\ARC\tD\r\n");
}

// Counts sections and items alongside the writing, so that the totals can be checked against the
// limits before the list and configuration are written.
int generate(const std::filesystem::path& root) {
  const std::filesystem::path arc = root / "ARC";
  std::string list;
  int sections = 0;
  int items = 0;
  const std::string log = "#00001/00001 ABC01234 NAME 94/06/15 21:03\r\n( subject )\r\nbody\r\n";
  for (int f = 0; f < FORUMS; ++f) {
    std::string stem = numbered("F%03d", f);
    std::string first, second;
    first += "[forum " + stem + "]\r\n";
    for (int b = 1; b <= FIRST_LIST_BOARDS; ++b) {
      first += numbered("%2d", b) + " BOARD   (0123)   06/15   Board " + std::to_string(b) + "\r\n";
      // Two characters without a terminator, which is why the string below is built with an
      // explicit length.
      char suffix[2];
      board_suffix(1, b, suffix);
      write(arc / stem / (stem + std::string(suffix, 2)), log);
      board_suffix(3, b, suffix);
      write(arc / stem / (stem + std::string(suffix, 2)), log);
    }
    write(arc / stem / (stem + "~B"), log);
    write(arc / stem / (stem + "&B"), log);
    for (int b = 1; b <= SECOND_LIST_BOARDS; ++b) {
      second +=
          "  " + numbered("%2d", b) + "  0100  (0030)  06/15   Room " + std::to_string(b) + "\r\n";
      char suffix[2];
      board_suffix(2, b, suffix);
      write(arc / stem / (stem + std::string(suffix, 2)), log);
    }
    write(arc / (stem + "_"), first);
    write(arc / (stem + "#"), second);
    list += stem + "\tForum " + stem + "\tF\r\n";
    ++sections;
    // Equals the files written for this forum: 20 boards under two suffixes each, the ~B and &B
    // files as the extra 1, and 10 boards of the second list, so 42 + 10 = 52.
    items += (1 + FIRST_LIST_BOARDS) * 2 + SECOND_LIST_BOARDS;
  }
  for (int d = 0; d < DIRECTORIES; ++d) {
    std::string name = numbered("D%02d", d);
    for (int i = 0; i < DIRECTORY_FILES; ++i) write(arc / name / numbered("L%02d.LOG", i), log);
    list += name + "\tDirectory\tD\r\n";
    ++sections;
    items += DIRECTORY_FILES;
  }
  for (int t = 0; t < TITLED; ++t) {
    std::string name = numbered("T%02d", t);
    std::string titles;
    for (int i = 0; i < TITLED_FILES; ++i) {
      std::string file = numbered("P%04d.TXT", i);
      titles += "Chapter " + std::to_string(i) + "\t" + file + "\r\n";
      write(arc / name / file, log);
    }
    // These files appear in no title line and are not added to items. They make the directories
    // large, 11000 files over the five collections, without filling the item table.
    for (int i = 0; i < TITLED_EXTRA_FILES; ++i) write(arc / name / numbered("X%05d.DAT", i), "x");
    write(arc / (name + "_"), titles);
    list += name + "\tCollection\tT\r\n";
    ++sections;
    items += TITLED_FILES;
  }
  for (int n = 0; n < FILE_SECTIONS; ++n) {
    std::string name = numbered("N%03d.TXT", n);
    write(arc / name, log);
    list += name + "\tFile\tN\r\n";
    ++sections;
    ++items;
  }
  // The sections so far are 8 + 10 + 5 + 103 = 126, so 459 separator lines follow. They fill the
  // section table without adding items.
  while (sections < SMAX) {
    list += "--------\r\n";
    ++sections;
  }
  // Catches constants that no longer add up. The archive's files are already on disk by then, but
  // no list or configuration is written.
  if (items != IMAX) {
    std::fprintf(stderr, "generator: %d items, not %d\n", items, IMAX);
    return 1;
  }
  write_list(root, list, SMAX);
  return 0;
}

// A list of file sections alone: each costs one look at one file.
int generate_file_sections(const std::filesystem::path& root, int count) {
  // Also turns away a count that was not a number, since atoi gives 0 for it.
  if (count < 1 || count > SMAX) return 1;
  const std::filesystem::path arc = root / "ARC";
  std::string list;
  for (int n = 0; n < count; ++n) {
    std::string name = numbered("N%03d.TXT", n);
    write(arc / name, "#00001/00001 ABC01234 NAME 94/06/15 21:03\r\n");
    list += name + "\tFile\tN\r\n";
  }
  write_list(root, list, count);
  return 0;
}

// Fifty sections (file sections, directories and titled collections) over a
// tree of `files` files, most of them untitled files of the collections'
// directories, which the loader never needs to look at one by one.
int generate_tree(const std::filesystem::path& root, int files) {
  constexpr int FILES = 35, DIRS = 10, TITLES = 5, TITLED_EACH = 10;
  // Files the tree cannot do without: 35 file sections, and for each of 5 collections its 10
  // titled files and the title file, 90 together. With one file for each of the 10 directories the
  // minimum is 100.
  const int fixed = FILES + TITLES * (TITLED_EACH + 1);
  if (files < fixed + DIRS) return 1;
  // Directories are filled first, up to 20 files each, and the collections take the rest. For 1000
  // files, 200 go to the directories and 710 are left, 142 untitled files per collection.
  const int in_dirs = std::min(files - fixed, DIRS * DIRECTORY_FILES);
  const int extra = files - fixed - in_dirs;
  const std::filesystem::path arc = root / "ARC";
  const std::string log = "#00001/00001 ABC01234 NAME 94/06/15 21:03\r\n";
  std::string list;
  for (int n = 0; n < FILES; ++n) {
    std::string name = numbered("N%03d.TXT", n);
    write(arc / name, log);
    list += name + "\tFile\tN\r\n";
  }
  for (int d = 0; d < DIRS; ++d) {
    std::string name = numbered("D%02d", d);
    // The remainder goes one each to the first directories, so the sum stays exact: 25 files give
    // five directories 3 and five 2.
    int here = in_dirs / DIRS + (d < in_dirs % DIRS ? 1 : 0);
    for (int i = 0; i < here; ++i) write(arc / name / numbered("L%02d.LOG", i), log);
    list += name + "\tDirectory\tD\r\n";
  }
  for (int t = 0; t < TITLES; ++t) {
    std::string name = numbered("T%02d", t);
    std::string titles;
    for (int i = 0; i < TITLED_EACH; ++i) {
      std::string file = numbered("P%04d.TXT", i);
      titles += "Chapter " + std::to_string(i) + "\t" + file + "\r\n";
      write(arc / name / file, log);
    }
    int here = extra / TITLES + (t < extra % TITLES ? 1 : 0);
    for (int i = 0; i < here; ++i) write(arc / name / numbered("X%05d.DAT", i), "x");
    write(arc / (name + "_"), titles);
    list += name + "\tCollection\tT\r\n";
  }
  write_list(root, list, FILES + DIRS + TITLES);
  return 0;
}

// The drive mapping comes first because the paths set below are DOS paths on C.
int load(const char* root) {
  std::string error;
  if (!dos::drives_init_for_test(std::string("C=") + root, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  SharedState& st = shared_state();
  // Must precede the two paths, which are fields of the same state and would be wiped by it.
  st = SharedState{};
  std::strcpy(st.cfg_path, "C:\\TOVA.CFG");
  std::strcpy(st.start_dir, "C:\\");
  // The order matters: the buffers are allocated only once the configuration has been read, and
  // cleared only if both steps succeeded.
  if (read_config() != 0 || work_buffers_allocate() != 0) return 1;
  work_buffers_clear();
  if (select_list(0) != 0) return 1;
  st.check_interval_ms = 0;
  if (load_list() != 0) return 1;
  int used = 0;
  int present = 0;
  // Walks the whole item table rather than a filled part, counting the two flags independently.
  for (int i = 0; i < item_max(); ++i) {
    if (has_flag(list_items()[i], ITEM_USED)) ++used;
    if (has_flag(list_items()[i], ITEM_PRESENT)) ++present;
  }
  std::printf("sections %d items %d present %d errors %d\n", section_count(), used, present,
              list_message_log().errors);
  // A load that runs through but logged errors still fails the process, so a timing script can
  // tell it from a good run.
  return list_message_log().errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) return generate(argv[2]);
  // An unknown option in this form falls through to the usage message and exit code 2.
  if (argc == 5 && std::strcmp(argv[1], "--generate") == 0) {
    int n = std::atoi(argv[4]);
    if (std::strcmp(argv[3], "--sections") == 0) return generate_file_sections(argv[2], n);
    if (std::strcmp(argv[3], "--files") == 0) return generate_tree(argv[2], n);
  }
  if (argc == 2) return load(argv[1]);
  std::fprintf(stderr, "usage: %s --generate DIR | DIR\n", argv[0]);
  return 2;
}
