/*
 * Builds a configuration file and a list file for an archive directory by looking at what the
 * directory holds. new_archive_main checks the name, resolves the directory to a DOS path and
 * makes sure neither output exists. scan then reads the tree into nested Level records, plan_level
 * turns them into the sections of a Plan, and write_archive writes both files from it. The drive
 * map has to be set up before the DOS paths are used, and the whole tree has to be scanned before
 * planning, because one flag on where forum logs lie is decided for the entire list. Expected
 * failures are printed to stderr and passed back as false or an error code, so the run stops
 * before writing or removes what it wrote.
 */
#include "shell/new_archive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/state/work_buffers.h"
#include "common/text/sjis.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "shell/list_model.h"
#include "shell/section_build.h"

namespace {

constexpr char PROGRAM[] = "tova --new";
constexpr char CONFIG_NAME[] = "TOVA.CFG";
// This limit and the one for titles are one byte below the size of the section field, so text that
// passes them leaves one byte of the field free.
constexpr size_t PATH_CHARS = SECTION_PATH_BYTES - 1;
constexpr size_t TITLE_BYTES = SECTION_TITLE_BYTES - 1;
constexpr size_t NAME_BYTES = 8;
// A command gets at most 80 bytes of an item's path: the list directory
// leaves the rest to a section path (15) and a titled file name (28).
constexpr size_t LIST_DIR_CHARS = 32;
// More loose files than this beside the forums and collections become one
// directory section instead of a section each.
constexpr size_t SINGLE_FILES_MAX = 20;
// Board and title files are small; a larger file is no list of boards.
constexpr size_t READ_LIMIT = 1 << 20;

void error(const std::string& text) { std::fprintf(stderr, "%s: %s\n", PROGRAM, text.c_str()); }
void warning(const std::string& text) {
  std::fprintf(stderr, "%s: warning: %s\n", PROGRAM, text.c_str());
}

void usage(std::FILE* out) {
  std::fputs(
      "Usage: tova --new NAME DIR\n"
      "Writes DIR/TOVA.CFG and DIR/NAME.LST, a configuration with one list of the\n"
      "archive in DIR: forums (board lists STEM_ and STEM# with their logs), titled\n"
      "collections (a title file STEM_ and the directory STEM), directories of logs\n"
      "and single files become its sections. NAME is the list's title and, in\n"
      "capitals, its file name: 1-8 bytes in Shift-JIS (a kanji takes two), no dot\n"
      "or blank. An existing TOVA.CFG or list file is never overwritten.\n"
      "Exit status: 0 both written, 1 nothing written, 2 a wrong command line.\n",
      out);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == ':') return dir + name;
  return dir + "\\" + name;
}

// Single-quoted for a POSIX shell.
std::string shell_quoted(const std::string& text) {
  // An empty text is not plain: it has to come out as '' or the argument would vanish from the
  // command line.
  bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+=:,@%", c);
  });
  if (plain) return text;
  std::string out = "'";
  // Inside single quotes nothing can be escaped, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool is_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length of the sequence: 0xE3 >> 4 is 0x0E, so three
    // bytes. A continuation byte in lead position, such as 0x81, matches no case and gives 0,
    // which ends the check with false.
    size_t n = c < 0x80           ? 1
               : (c >> 5) == 0x06 ? 2
               : (c >> 4) == 0x0E ? 3
               : (c >> 3) == 0x1E ? 4
                                  : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Host names are UTF-8 (what Shift-JIS cannot hold is left out), or already
// Shift-JIS in an old archive.
std::string sjis_of_host(const std::string& host) {
  // UTF-8 is tried first, and plain ASCII passes that test as well. A name that is neither
  // encoding gives "", for which make_section puts in a name taken from the section's path.
  if (is_utf8(host)) return sjis::from_utf8(host);
  return sjis::is_valid(host) ? host : std::string();
}

// Falls back to the DOS path when there is no host form, so messages built from the result still
// name something.
std::string host_path_of(const std::string& dos_path) {
  std::string host;
  if (dos::to_host_path(dos_path.c_str(), &host) != dos::OK) return dos_path;
  return host;
}

std::string host_name_of(const std::string& dos_path) {
  std::string host = host_path_of(dos_path);
  size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Tells a one-byte blank from the two-byte full-width one (0x81 0x40). The index must be the start
// of a character: in 0x83 0x81 followed by '@', the second byte would otherwise look like the
// start of a full-width blank.
bool is_blank_at(const std::string& t, size_t i) {
  return t[i] == ' ' || (i + 1 < t.size() && static_cast<uint8_t>(t[i]) == 0x81 &&
                         static_cast<uint8_t>(t[i + 1]) == 0x40);
}

std::string trimmed(const std::string& t) {
  size_t start = 0;
  while (start < t.size() && (is_blank_at(t, start) || t[start] == '\t'))
    start += t[start] == ' ' || t[start] == '\t' ? 1 : 2;
  // The end is found by walking forward a character at a time and remembering where the last
  // non-blank one stopped. Walking back from the end could take the second byte of a character for
  // a first one. A text of blanks alone leaves end at start and gives "".
  size_t end = start;
  for (size_t i = start; i < t.size(); i += sjis::char_length(t, i))
    if (!is_blank_at(t, i) && t[i] != '\t') end = i + sjis::char_length(t, i);
  return t.substr(start, end - start);
}

// A section title: no tab (a field separator) and no ';' (a comment) in it,
// at most 24 bytes, cut at a blank where one lets it end on a whole word.
std::string fit_title(std::string t) {
  // Neither byte can be the second half of a two-byte character.
  std::string safe;
  // The replacements come before the length is measured because a ';' grows from one byte to two:
  // 24 bytes with one ';' in them become 25 and have to be cut.
  for (char c : t) {
    if (c == ';')
      safe += "\x81\x47";  // full-width semicolon
    else if (c == '\t' || c == '\r' || c == '\n')
      safe += ' ';
    else
      safe += c;
  }
  t = trimmed(safe);
  if (t.size() <= TITLE_BYTES) return t;
  size_t cut = 0;
  // The limit itself is included, so a blank right after the last byte that fits allows a cut
  // there and keeps the full length. The last blank in reach wins; a blank at position 0 does not
  // count, since it would leave an empty title.
  for (size_t i = 0; i < t.size() && i <= TITLE_BYTES; i += sjis::char_length(t, i))
    if (i > 0 && is_blank_at(t, i)) cut = i;
  // With no blank in reach the text is cut inside a word, at a length that cut_length works out
  // from the bytes.
  if (cut == 0) cut = sjis::cut_length(t.data(), t.size(), TITLE_BYTES);
  return trimmed(t.substr(0, cut));
}

// --- What a directory holds --------------------------------------------------

struct Entry {
  std::string name;  // DOS name
  bool dir = false;
};

std::vector<Entry> entries_of(const std::string& dos_dir) {
  std::vector<Entry> out;
  std::string pattern = join(dos_dir, "*.*");
  dos::FindRecord record;
  // Hidden and system entries are what the list shell never shows.
  const uint8_t mask = dos::ATTR_DIRECTORY | dos::ATTR_READONLY | dos::ATTR_ARCHIVE;
  for (uint16_t r = dos::find_first(pattern.c_str(), mask, &record); r == dos::OK;
       r = dos::find_next(&record)) {
    // The name is bounded by the size of its field, so it is read correctly even when it fills the
    // field with no terminating zero.
    std::string name(record.name, strnlen(record.name, sizeof record.name));
    if (name == "." || name == "..") continue;
    out.push_back({name, (record.attribute & dos::ATTR_DIRECTORY) != 0});
  }
  return out;
}

// False means the file could not be opened. A failing read ends the loop just as the end of the
// file does, and what was read up to then is kept; an empty file gives true and an empty text.
bool read_file(const std::string& path, std::string* out) {
  int handle = -1;
  if (dos::open(path.c_str(), dos::OPEN_READ, &handle) != dos::OK) return false;
  out->clear();
  char buffer[8192];
  size_t done = 0;
  // The size is tested before each read, so the text stops growing once it reaches the limit and
  // can pass it by less than one buffer.
  while (out->size() < READ_LIMIT && dos::read(handle, buffer, sizeof buffer, &done) == dos::OK &&
         done > 0)
    out->append(buffer, done);
  dos::close(handle);
  return true;
}

// The board lines of a board file, as the shell's scan takes them.
int board_lines(const std::string& text, int list) {
  int n = 0;
  for_each_board_line(text.data(), text.size(), [&](const char* line, size_t length) {
    BoardLine board;
    if (parse_board_line(line, length, list, &board)) ++n;
  });
  return n;
}

// The heading a board file begins with (【料理フォーラム　会議室一覧】 ...),
// without its brackets, or "" when its first line is a board line.
std::string board_heading(const std::string& text, int list) {
  std::string heading;
  bool first = true;
  for_each_board_line(text.data(), text.size(), [&](const char* line, size_t length) {
    // The callback cannot stop the iteration, so after the first non-blank line has been judged
    // the remaining calls return at once.
    if (!first) return;
    std::string t = trimmed(std::string(line, length));
    if (t.empty()) return;
    first = false;
    BoardLine board;
    if (parse_board_line(line, length, list, &board)) return;
    const std::string open = "\x81\x79", close = "\x81\x7a";  // 【 】
    if (t.compare(0, 2, open) == 0) {
      // Steps by whole characters from behind the opening bracket, so the closing one is not
      // matched across the halves of two neighbours. What follows the closing bracket is dropped;
      // without a closing bracket the line is kept whole, its opening bracket included.
      for (size_t i = 2; i + 1 < t.size(); i += sjis::char_length(t, i)) {
        if (t.compare(i, 2, close) == 0) {
          t = t.substr(2, i - 2);
          break;
        }
      }
    }
    heading = trimmed(t);
  });
  return heading;
}

// The ratio of these two counts is what scan uses to tell a title file from some other file whose
// name ends in '_'.
struct TitleCount {
  int items = 0;      // lines the shell makes items of
  int with_file = 0;  // of those, lines that name a file
};

TitleCount title_lines(const std::string& text) {
  TitleCount count;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The line is passed with its newline; a last line without one runs to the end of the text.
    size_t length = (end == std::string::npos ? text.size() : end + 1) - start;
    TitleLine line;
    bool end_of_file = false;
    bool take = parse_title_line(text.data() + start, length, &line, &end_of_file);
    // This test comes before the line is counted, so the line that signals the end, and whatever
    // stands after it, adds nothing to the counts.
    if (end_of_file) break;
    start += length;
    if (!take) continue;
    ++count.items;
    if (line.file[0] != '\0') ++count.with_file;
  }
  return count;
}

// Log files of a forum: the stem and a board suffix, no extension.
bool is_log_of(const std::string& name, const std::string& stem) {
  // The length is compared exactly, so a stem does not claim the logs of a longer stem that begins
  // the same way: with the stem AB a log has four characters, and ABC01 with its five is no log of
  // AB.
  if (name.size() != stem.size() + 2 || name.compare(0, stem.size(), stem) != 0) return false;
  int family = 0, board = 0;
  return decode_board_suffix(name[stem.size()], name[stem.size() + 1], &family, &board);
}

int logs_of(const std::vector<Entry>& entries, const std::string& stem) {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) {
    return !e.dir && is_log_of(e.name, stem);
  }));
}

// What scan learns about one candidate name. Forums fill the board, log and heading fields, titled
// collections fill title_items, and the fields of the other kind keep their zeros.
struct Stem {
  std::string name;  // DOS name: the board or title file without its suffix
  bool has_dir = false;
  // Set when the file exists and could be opened, so an unreadable board file counts as absent.
  bool list0 = false, list1 = false;  // the board files NAME_ and NAME# exist
  int boards0 = 0, boards1 = 0;
  int logs_beside = 0;  // log files beside the board files
  int logs_inside = 0;  // log files in the directory NAME
  int title_items = 0;
  std::string heading;  // Shift-JIS
};

// One directory with everything below it. Its forums, collections and subdirectories stand in name
// order, because scan takes them from sorted sets; files keeps the order in which the directory
// returned them.
struct Level {
  std::string dos;  // DOS path of the directory
  std::string rel;  // its path relative to the list directory, "" for the top
  std::vector<std::string> files;
  std::vector<Level> subdirs;
  std::vector<Stem> forums, titled;
};

// Fills a level whose dos and rel are already set, then goes down into its directories. Each name
// ending in '_' or '#' gives a stem, and the contents of those files, not their names, decide
// whether it is a forum, a collection or neither.
void scan(Level& level, std::vector<std::string>* too_deep) {
  std::vector<Entry> entries = entries_of(level.dos);
  std::set<std::string> files, dirs;
  for (const Entry& e : entries) {
    if (e.dir)
      dirs.insert(e.name);
    else {
      files.insert(e.name);
      level.files.push_back(e.name);
    }
  }
  // A set, because NAME_ and NAME# give the same stem and have to end up as one forum.
  std::set<std::string> stems;
  // The stem must have at least one byte left without its suffix, so a file named just "_" is
  // passed over. The trail test matters for '_', whose code 0x5F is also a possible second byte in
  // Shift-JIS.
  for (const std::string& f : files)
    if (f.size() >= 2 && (f.back() == '_' || f.back() == '#') && f.find('.') == std::string::npos &&
        !sjis::is_trail_at(f.c_str(), f.size() - 1))  // the suffix, not half of a kanji
      stems.insert(f.substr(0, f.size() - 1));
  for (const std::string& name : stems) {
    Stem s;
    s.name = name;
    s.has_dir = dirs.count(name) != 0;
    std::string text0, text1;
    s.list0 = files.count(name + "_") && read_file(join(level.dos, name + "_"), &text0);
    s.list1 = files.count(name + "#") && read_file(join(level.dos, name + "#"), &text1);
    s.boards0 = board_lines(text0, 0);
    s.boards1 = board_lines(text1, 1);
    // One board line in either file makes a forum, and this test comes before the one for title
    // files, so a stem cannot be both.
    if (s.boards0 + s.boards1 > 0) {
      s.logs_beside = logs_of(entries, name);
      // The directory of the forum's name is read here, ahead of the recursion below, since the
      // count of logs in it belongs to this forum.
      if (s.has_dir) s.logs_inside = logs_of(entries_of(join(level.dos, name)), name);
      // The heading comes from NAME_ when that file has board lines, otherwise from NAME#, and it
      // is parsed with the list number of the file it was taken from.
      s.heading = board_heading(s.boards0 > 0 ? text0 : text1, s.boards0 > 0 ? 0 : 1);
      level.forums.push_back(s);
      continue;
    }
    if (!s.list0) continue;
    // A title file names a file of its collection on most of its lines.
    TitleCount t = title_lines(text0);
    // At least half of the items must name a file: 4 of 8 pass, 3 of 8 do not. The test for zero
    // comes first because a text without items would pass the comparison as 0 < 0.
    if (t.with_file == 0 || t.with_file * 2 < t.items) continue;
    s.title_items = t.items;
    level.titled.push_back(s);
  }
  for (const std::string& name : dirs) {
    std::string rel = level.rel.empty() ? name : level.rel + "\\" + name;
    // A path too long for a section field stops the descent, and the directory is reported later.
    // Each step down lengthens rel, so this also ends the recursion where a link leads back to a
    // directory above.
    if (rel.size() > PATH_CHARS) {
      too_deep->push_back(join(level.dos, name));
      continue;
    }
    Level sub;
    sub.dos = join(level.dos, name);
    sub.rel = rel;
    scan(sub, too_deep);
    level.subdirs.push_back(std::move(sub));
  }
}

// --- The list -------------------------------------------------------------

struct Section {
  char kind = 'N';
  std::string path;
  std::string title;  // Shift-JIS
  int items = 1;      // item records the shell takes for it
};

// The sections are held by kind because list_text writes them in these groups. list_flag must be
// set before plan_level runs, as plan_forums reads it to decide which directories belong to
// forums.
struct Plan {
  bool list_flag = false;  // forums keep their logs in the directory of their name
  std::vector<Section> files, forums, titled, dirs;
  int count() const {
    return static_cast<int>(files.size() + forums.size() + titled.size() + dirs.size());
  }
};

// The title fitted to its field; a title with nothing left in it would
// leave the line a field short, so the section's own name stands in.
Section make_section(char kind, const std::string& path, const std::string& title, int items) {
  std::string fitted = fit_title(title);
  if (fitted.empty()) fitted = fit_title(path.substr(path.find_last_of('\\') + 1));
  return Section{kind, path, fitted, items};
}

// Lets each forum in the tree vote on where its logs lie. With 30 logs inside and 2 beside it
// votes for inside; with equal numbers, none included, it does not vote.
void count_forums(const Level& level, int* inside, int* beside) {
  for (const Stem& f : level.forums) {
    if (f.logs_inside > f.logs_beside) ++*inside;
    if (f.logs_beside > f.logs_inside) ++*beside;
  }
  for (const Level& sub : level.subdirs) count_forums(sub, inside, beside);
}

std::string host_of(const Level& level, const std::string& name) {
  return host_path_of(join(level.dos, name));
}

std::string rel_of(const Level& level, const std::string& name) {
  return level.rel.empty() ? name : level.rel + "\\" + name;
}

bool too_deep_for_section(const std::string& rel, const std::string& where) {
  if (rel.size() <= PATH_CHARS) return false;
  warning(where + " lies too deep for a section (a section's path holds 15 characters)");
  return true;
}

// Each forum of the level is a section; its board files and logs, and with
// list_flag its directory, are its own and no other section's.
void plan_forums(const Level& level, Plan* plan, std::set<std::string>* claimed) {
  for (const Stem& f : level.forums) {
    claimed->insert(f.name + "_");
    claimed->insert(f.name + "#");
    for (const std::string& file : level.files)
      if (is_log_of(file, f.name)) claimed->insert(file);
    std::string where = host_of(level, f.name);
    if (plan->list_flag) {
      if (f.has_dir) claimed->insert(f.name);
      // The list has a single flag for all its forums, so one that keeps its logs the other way
      // cannot be shown fully, and the user is told which one it is.
      if (f.logs_beside > 0)
        warning("the forum " + where + " has logs beside its board files; this list looks for " +
                "forum logs in the directory of each forum's name, so they are not shown");
    } else if (f.logs_inside > 0) {
      warning("the forum " + where + " keeps its logs in " + where +
              "/; this list looks for forum logs beside the board files, so that directory " +
              "becomes a section of its own");
    }
    // The path has no suffix: a section names the stem, and both board files are derived from it.
    std::string rel = rel_of(level, f.name);
    if (too_deep_for_section(rel, where)) continue;
    std::string title = f.heading;
    // Without a heading the title comes from the host's spelling of the file name, not the DOS
    // one. One of the two files exists here, since a forum has at least one board line, and the
    // suffix is a single byte.
    if (title.empty()) {
      // The board file's own name without its suffix.
      std::string board_file = host_name_of(join(level.dos, f.list0 ? f.name + "_" : f.name + "#"));
      title = sjis_of_host(board_file.substr(0, board_file.size() - 1));
    }
    // An item estimate used for sizing the table: 5 board lines in NAME_ and 3 in NAME# give 2 *
    // (1 + 5) + 3 = 15.
    plan->forums.push_back(make_section('F', rel, title, 2 * (1 + f.boards0) + f.boards1));
  }
}

// Claims the title file and the directory of the same name, so that the directory is neither
// listed again nor searched by plan_level. The title prefers the host name of that directory and
// falls back to the DOS stem.
void plan_titled(const Level& level, Plan* plan, std::set<std::string>* claimed) {
  for (const Stem& t : level.titled) {
    claimed->insert(t.name + "_");
    if (t.has_dir) claimed->insert(t.name);
    std::string rel = rel_of(level, t.name);
    if (too_deep_for_section(rel, host_of(level, t.name))) continue;
    std::string title = t.has_dir ? host_name_of(join(level.dos, t.name)) : t.name;
    plan->titled.push_back(make_section('T', rel, sjis_of_host(title), t.title_items));
  }
}

// The level's files that no forum or collection claimed: a section each,
// or the level as one directory section.
void plan_loose_files(const Level& level, bool top, Plan* plan,
                      const std::set<std::string>& claimed) {
  std::vector<std::string> loose;
  for (const std::string& file : level.files)
    if (!claimed.count(file)) loose.push_back(file);
  // Files beside forums, collections or directories are single files; a
  // directory that holds only files is a directory of logs.
  const bool structured =
      !level.forums.empty() || !level.titled.empty() || (top && !level.subdirs.empty());
  // The choice holds for the whole level: 20 loose files beside a forum get a section each, while
  // 21, or a single path that is too long, turn them into one directory section.
  const bool each = structured && loose.size() <= SINGLE_FILES_MAX &&
                    std::all_of(loose.begin(), loose.end(), [&](const std::string& f) {
                      return rel_of(level, f).size() <= PATH_CHARS;
                    });
  if (each) {
    for (const std::string& file : loose) {
      // A list line that begins with '-' is a rule.
      if (rel_of(level, file)[0] == '-') {
        warning(host_of(level, file) + " cannot be a section of its own: its name begins with '-'");
        continue;
      }
      plan->files.push_back(make_section('N', rel_of(level, file),
                                         sjis_of_host(host_name_of(join(level.dos, file))), 1));
    }
  } else if (!loose.empty()) {
    // At the root of the host the part behind the last slash is empty, so the whole path serves as
    // the name. The list directory has no relative path and is written as ".".
    std::string host = host_path_of(level.dos);
    std::string name = host.substr(host.find_last_of('/') + 1);
    if (name.empty()) name = host;
    plan->dirs.push_back(make_section('D', top ? std::string(".") : level.rel, sjis_of_host(name),
                                      static_cast<int>(level.files.size())));
  }
}

// The order matters: forums and collections claim their names first, and the loose files are what
// remains. The set is new for each level, so a name claimed here does not hide the same name in
// another directory.
void plan_level(const Level& level, bool top, Plan* plan) {
  std::set<std::string> claimed;
  plan_forums(level, plan, &claimed);
  plan_titled(level, plan, &claimed);
  plan_loose_files(level, top, plan, claimed);
  for (const Level& sub : level.subdirs) {
    std::string name = sub.rel.substr(sub.rel.find_last_of('\\') + 1);
    // A claimed directory belongs to a forum or collection, so nothing below it is planned either.
    if (claimed.count(name)) continue;
    plan_level(sub, false, plan);
  }
}

// --- Writing --------------------------------------------------------------

const char* dos_error_text(uint16_t code) {
  switch (code) {
    case dos::ERR_DISK_FULL:
      return "the disk is full";
    case dos::ERR_ACCESS_DENIED:
      return "permission denied";
    case dos::ERR_PATH_NOT_FOUND:
      return "no such directory";
    default:
      return "it cannot be written";
  }
}

// Writes the file whole; on failure removes what was written.
uint16_t write_file(const std::string& path, const std::string& bytes) {
  int handle = -1;
  // When creation fails nothing was opened or written, so this returns without removing a file.
  if (uint16_t e = dos::create(path.c_str(), 0, &handle)) return e;
  size_t done = 0;
  uint16_t e = dos::write(handle, bytes.data(), bytes.size(), &done);
  // A write that succeeds but stores fewer bytes than asked for is how DOS reports a full disk, so
  // it is turned into that error here.
  if (e == dos::OK && done != bytes.size()) e = dos::ERR_DISK_FULL;
  // The file is closed whatever the write gave, and before the removal. A failing close counts as
  // a failed write unless an earlier error is already there, which is kept because it names the
  // cause.
  uint16_t closed = dos::close(handle);
  if (e == dos::OK) e = closed;
  if (e != dos::OK) dos::remove(path.c_str());
  return e;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string list_text(const Plan& plan) {
  std::vector<std::string> lines;
  const std::vector<Section>* groups[] = {&plan.files, &plan.forums, &plan.titled, &plan.dirs};
  for (const std::vector<Section>* group : groups) {
    if (group->empty()) continue;
    // The rule stands between groups and not before the first or after the last. plan_fits counts
    // these lines too, so the two functions have to change together.
    if (!lines.empty()) lines.push_back(std::string(40, '-'));
    for (const Section& s : *group) lines.push_back(s.path + "\t" + s.title + "\t" + s.kind);
  }
  return crlf_lines(lines);
}

// A comment line of the configuration stays one line (a line of more than
// 127 bytes would be read as two).
std::string comment(const std::string& sjis_text) {
  // The limit of 120 bytes leaves room below 127 for the line ending.
  std::string line = "; " + sjis_text;
  return line.substr(0, sjis::cut_length(line.data(), line.size(), 120));
}

// The values that differ from one archive to the next; the rest of the configuration is fixed text
// in config_text.
struct ConfigValues {
  std::string title;     // Shift-JIS
  std::string list;      // the list file's name
  std::string list_dir;  // DOS
  bool list_flag = false;
  int smax = 0;
  int imax = 0;
  std::string host_dir;
  std::string drives;  // the TOVA_DRIVES value to start with, "" when the one in force does
};

// The source text is UTF-8 and the file is Shift-JIS, so each fixed line passes through s. Names
// from the host go through sjis_of_host, while the title, the list name and the list directory are
// Shift-JIS already and are added as they are.
std::string config_text(const ConfigValues& v) {
  auto s = [](const char8_t* utf8) { return sjis::from_utf8(reinterpret_cast<const char*>(utf8)); };
  std::vector<std::string> lines = {
      s(u8"; TOVA.CFG -- 「tova --new」が作った設定ファイル"),
      comment(s(u8"アーカイブ: ") + sjis_of_host(v.host_dir)),
  };
  // This line is not cut: the directory in it is a drive root or a path that plain_dos_form has
  // limited to 32 bytes. A drive map can be of any length and goes through comment.
  if (v.drives.empty())
    lines.push_back(s(u8"; ドライブ: ") + v.list_dir + s(u8" (TOVA_DRIVES はいまのまま)"));
  else
    lines.push_back(comment(s(u8"ドライブ: TOVA_DRIVES='") + sjis_of_host(v.drives) + "'"));
  const char8_t* body[] = {
      u8"; アーカイブのディレクトリで「tovarun tova」と起動します。",
      u8"; 一桁目の ';' と '/' はコメント。値の後ろの ';' 以降もコメントになります。",
      u8";",
      u8"[MSG]",
      u8"DELETE=Y\t; 削除の前に確認する",
      u8"WARNING=N\t; Y: 看板ファイルにない会議室のログを知らせる",
      u8"",
      u8"[MODE]",
      u8"WARP=0\t\t; アイテムカーソルはすべてのアイテムに止まる (1: あるもの 2: 新着)",
      u8"JUMP=Y\t\t; 先頭・末尾を越えると隣のセクションへ",
      u8"DELAY=4\t\t; 午前4時までは前日分も新着扱い",
      u8"FUNC=N",
      u8"CHECK=1\t\t; 0.1秒キー入力がなければ残りのセクションを検索",
      u8"RTN=N",
      u8"BTYPE=1\t\t; フォーラム表示形式 (1-3)",
      u8"FTYPE=1\t\t; ファイラーの表示列 (1-5)",
      u8"",
      u8"[TOOL]",
      u8"FILER=KYRA\t; ファイラー TOVAD",
      u8"EDITOR=vi\t; 値は大文字になる: 小文字のオプションはスクリプト (.BAT) に書く",
      u8"",
      u8"[LIST]",
  };
  for (const char8_t* line : body) lines.push_back(s(line));
  // These lines hold computed values and must directly follow the fixed block, whose last line
  // opens the [LIST] section they belong to.
  lines.push_back("SMAX=" + std::to_string(v.smax) + s(u8"\t; セクション数"));
  lines.push_back("IMAX=" + std::to_string(v.imax) + s(u8"\t; アイテム数"));
  // Four fields separated by tabs. list_name refuses tabs in the title, so it cannot shift the
  // fields behind it. The last field must agree with the log layout the plan was made for, or the
  // forums would be searched in the wrong place.
  lines.push_back("MENU=" + v.title + "\t" + v.list + "\t" + v.list_dir + "\t" +
                  (v.list_flag ? "D" : "N"));
  const char8_t* rest[] = {
      u8"",
      u8"[BROWSE1]",
      u8"; Enter: Shift-JIS のログを UTF-8 に直して less で読む",
      u8"!iconv -c -f CP932 -t UTF-8 $@ | less",
      u8"=*",
      u8"",
      u8"[BROWSE2]",
      u8"; SHIFT+Enter: ファイルのあるディレクトリで編集する",
      u8"vi $<",
      u8"=*",
      u8"",
      u8"[BROWSE3]",
      u8"; CTRL+Enter, GRPH+Enter: 16進ダンプ",
      u8"!od -A x -t x1z $@ | less",
      u8"=*",
      u8"",
      u8"[BROWSE4]",
      u8"; SHIFT+CTRL+Enter: 行数・単語数・バイト数を見てキーを待つ",
      u8"@wc $@",
      u8"=*",
      u8"",
      u8"[FUNC]",
      u8"01 表示\t!iconv -c -f CP932 -t UTF-8 $@ | less",
      u8"02 ﾀﾞﾝﾌﾟ\t!od -A x -t x1z $@ | less",
      u8"03 検索\t(FIND $@",
      u8"04 ｺﾋﾟｰ\t(COPY $@",
      u8"06 DOS\t(DOS",
      u8"07 一覧\t@ls -l",
      u8"10 終了\t(QUIT",
      u8"11 行数\t@wc -l $@",
      u8"",
      u8"[GRPH]",
      u8"D=(DOS",
      u8"L=!iconv -c -f CP932 -t UTF-8 $@ | less",
      u8"",
      u8"[KEY]",
      u8"; 一覧は 05 で下へ、ファイラーは 05 で前頁へ動く: PageDown が一覧を下へ送る",
      u8"01 [UP],^E\t\t; カーソル上",
      u8"02 [DN],^X\t\t; カーソル下",
      u8"03 [<-],^S\t\t; カーソル左",
      u8"04 [->],^D\t\t; カーソル右",
      u8"05 [RLUP],^C\t\t; 一覧: 半画面下へ (PageDown) / ファイラー: 前頁",
      u8"06 [RLDN],^R\t\t; 一覧: 半画面上へ (PageUp) / ファイラー: 次頁",
      u8"07 F\t\t\t; ファイラー起動 / ログブラウザに切替え",
      u8"08 E\t\t\t; エディタ起動",
      u8"09 R\t\t\t; リスト再検索 / ソート種別切替え",
      u8"10 L\t\t\t; リスト選択 / ドライブ選択",
      u8"11 B\t\t\t; フォーラム表示形式 / ファイル表示列",
      u8"12 [SPACE]\t\t; タグ指定",
      u8"13 [HOME]\t\t; 全タグ指定",
      u8"14 [DEL]\t\t; アイテム削除 / ファイル削除",
      u8"15 C\t\t\t; ファイルコピー",
      u8"16 M\t\t\t; ファイル移動",
      u8"17 X\t\t\t; DOSコマンド",
      u8"18 [HELP],?\t\t; ヘルプ",
      u8"19 Q\t\t\t; 終了",
      u8"",
      u8"[COLOR]",
      u8"; 枠:枠色:タイトル色:本文色:選択色:タグ色 (四行目からは組み込みの色を置き換える)",
      u8"2:3:E:F:20E:6\t; リスト画面",
      u8"2:3:E:F:20F:6\t; キーガイド",
      u8"2:3:2:5:1:6\t; ファイラー画面 (ラベル:ディレクトリ:読出専用:隠し:情報)",
      u8"",
      u8"[MCR]",
      u8"; マクロ: '(' で始まる行が名前、')' の行で終わる",
      u8"; DOSキー (X, F6, GRPH+D): 空の欄にコマンド行を入力して実行する (↑↓ で履歴)",
      u8"(DOS",
      u8".< ＤＯＳコマンド,$0,C",
      u8".I $0!",
      u8".X $0",
      u8")",
      u8"; ファイラーの DEL / C / M キー: タグの付いたファイルごとに一回ずつ走る",
      u8"(DEL",
      u8".D $1",
      u8")",
      u8"(COPY",
      u8".J T COPY",
      u8".< コピー先,$A",
      u8":COPY",
      u8".C $1,$A",
      u8")",
      u8"(MOVE",
      u8".J T MOVE",
      u8".< 移動先,$A",
      u8":MOVE",
      u8".M $1,$A",
      u8")",
      u8"; F3: 文字列を入力して項目のファイルを検索する",
      u8"(FIND",
      u8".J T GREP",
      u8".< 検索する文字列,$S",
      u8":GREP",
      u8"!iconv -c -f CP932 -t UTF-8 $1 | grep -n -e $S | less",
      u8")",
      u8"; F10: 確認してから終了",
      u8"(QUIT",
      u8".Q 確認,TOVAを終了しますか？",
      u8".K Q",
      u8")",
  };
  for (const char8_t* line : rest) lines.push_back(s(line));
  return crlf_lines(lines);
}

// --- The archive's drive ---------------------------------------------------

// The list directory of the archive, and the TOVA_DRIVES value it needs when
// the map in force has no good DOS form for it ("" when it has one).
struct Drive {
  std::string list_dir;
  std::string drives;
  bool own_drive = false;
};

std::string upper_sjis(const std::string& text) {
  std::string t = text;
  // Works on the zero-terminated buffer of the copy; building the result from c_str() takes its
  // length from that terminator.
  sjis::upper_in_place(t.data());
  return t.c_str();
}

// Whether the DOS path names each directory by its own name, not an alias
// that another entry could later take, and is short enough.
bool plain_dos_form(const std::string& host_dir, const std::string& dos_dir) {
  if (dos_dir.size() > LIST_DIR_CHARS) return false;
  std::string root = dos::drive_root(dos_dir[0] - 'A');
  // The root directory is a slash by itself. Clearing it leaves the rest beginning with a slash,
  // as it does below any other root: /data taken from /data/log/old leaves /log/old.
  if (root == "/") root.clear();
  std::string rest = host_dir.substr(root.size());
  std::vector<std::string> host_parts, dos_parts;
  for (size_t i = 0; i < rest.size();) {
    size_t j = rest.find('/', i + 1);
    if (j == std::string::npos) j = rest.size();
    host_parts.push_back(rest.substr(i + 1, j - i - 1));
    i = j;
  }
  for (size_t i = 2; i < dos_dir.size();) {
    size_t j = dos_dir.find('\\', i + 1);
    if (j == std::string::npos) j = dos_dir.size();
    if (j > i + 1) dos_parts.push_back(dos_dir.substr(i + 1, j - i - 1));
    i = j;
  }
  if (host_parts.size() != dos_parts.size()) return false;
  for (size_t k = 0; k < host_parts.size(); ++k) {
    std::string sjis_name;
    if (!sjis::from_utf8(host_parts[k], &sjis_name, true)) sjis_name = host_parts[k];
    // The host name in capitals must equal the DOS name. One that was shortened or altered to fit
    // DOS differs here, and choose_drive then goes on to a drive of its own.
    if (upper_sjis(sjis_name) != dos_parts[k]) return false;
  }
  return true;
}

// The exported value replaces the variable as a whole, so an extended one has to carry the drives
// already in use. When the variable is unset or empty it is rebuilt from the current map as
// letter=root pairs joined by ';'.
std::string drives_in_force() {
  const char* env = std::getenv("TOVA_DRIVES");
  if (env != nullptr && *env != '\0') return env;
  std::string spec;
  for (int d = 0; d < dos::DRIVE_COUNT; ++d) {
    if (!dos::drive_is_mapped(d)) continue;
    if (!spec.empty()) spec += ";";
    spec += std::string(1, static_cast<char>('A' + d)) + "=" + dos::drive_root(d);
  }
  return spec;
}

// Takes the first form that works: the root of a mapped drive, then a plain path below one, then a
// new drive. The first two leave the map alone, so the user has nothing to set.
bool choose_drive(const std::string& host_dir, Drive* out) {
  for (int d = 0; d < dos::DRIVE_COUNT; ++d) {
    if (dos::drive_is_mapped(d) && dos::drive_root(d) == host_dir) {
      out->list_dir = std::string(1, static_cast<char>('A' + d)) + ":\\";
      return true;
    }
  }
  std::string dos_dir;
  if (dos::from_host_path(host_dir, &dos_dir) && plain_dos_form(host_dir, dos_dir)) {
    out->list_dir = dos_dir;
    return true;
  }
  // A drive of its own: its root has no alias in it and never gets longer.
  if (host_dir.find(';') != std::string::npos) {
    error(host_dir + " cannot be a drive of TOVA_DRIVES (its path holds ';')");
    return false;
  }
  const char order[] = "DEFGHIJKLMNOPQRSTUVWXYAB";
  int letter = -1;
  // Takes the first unmapped letter in the order given, with A and B as the last resort.
  for (const char* c = order; *c != '\0'; ++c) {
    if (!dos::drive_is_mapped(*c - 'A')) {
      letter = *c - 'A';
      break;
    }
  }
  if (letter < 0) {
    error("every drive letter of TOVA_DRIVES is taken; map " + host_dir + " as a drive first");
    return false;
  }
  std::string spec = drives_in_force() + ";" + static_cast<char>('A' + letter) + "=" + host_dir;
  std::string message;
  // The extended map has to be in force before returning, because the checks, the scan and the
  // writing all use paths on the new letter.
  if (!dos::drives_init(spec.c_str(), &message)) {
    error(message);
    return false;
  }
  out->list_dir = std::string(1, static_cast<char>('A' + letter)) + ":\\";
  out->drives = spec;
  out->own_drive = true;
  return true;
}

// NAME in Shift-JIS, checked as the stem of a DOS file name.
bool list_name(const char* argument, std::string* title, std::string* file) {
  std::string name;
  // An argument that cannot be converted from UTF-8 is taken as it is, since it may be Shift-JIS
  // already; the validity test below rejects anything else.
  if (!sjis::from_utf8(argument, &name, true)) name = argument;
  if (name.empty() || name.size() > NAME_BYTES || !sjis::is_valid(name)) return false;
  for (size_t i = 0; i < name.size(); i += sjis::char_length(name, i)) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // The second half of a two-byte character may have the code of a forbidden one: ソ is 0x83
    // 0x5C, and 0x5C is the backslash. Such characters are therefore skipped whole, and the test
    // applies to single bytes.
    if (sjis::char_length(name, i) == 2) continue;
    if (c <= 0x20 || c == 0x7F || std::strchr("\".*+,/:;<=>?[\\]|", c)) return false;
  }
  *title = name;
  *file = upper_sjis(name) + ".LST";
  return true;
}

const char* plural(int n, const char* one, const char* many) { return n == 1 ? one : many; }

// The archive's directory on the host, as a canonical path.
bool archive_directory(const char* argument, std::string* host_dir) {
  std::error_code ec;
  // Makes the path absolute and resolves links, so that choose_drive can compare it with the drive
  // roots as text.
  std::filesystem::path canonical = std::filesystem::canonical(argument, ec);
  if (ec) {
    error(std::string(argument) + ": no such directory");
    return false;
  }
  if (!std::filesystem::is_directory(canonical, ec)) {
    error(std::string(argument) + ": not a directory");
    return false;
  }
  *host_dir = canonical.string();
  return true;
}

// Neither file may exist yet, and the directory must take new files.
bool room_for_files(const std::string& host_dir, const Drive& drive, const std::string& cfg_path,
                    const std::string& list_path) {
  for (const std::string& path : {cfg_path, list_path}) {
    uint8_t attributes = 0;
    // Success means that something of this name exists, be it a file or a directory. The run must
    // stop here, because write_file removes its path when a write fails and would take an older
    // file with it.
    if (dos::get_attributes(path.c_str(), &attributes) == dos::OK) {
      error(host_path_of(path) + " already exists; nothing was written (move it away first)");
      return false;
    }
  }
  if (uint16_t e = dos::writable_directory(drive.list_dir.c_str())) {
    error(host_dir + ": " + dos_error_text(e));
    return false;
  }
  return true;
}

Plan plan_archive(const Drive& drive) {
  Level top;
  top.dos = drive.list_dir;
  std::vector<std::string> too_deep;
  scan(top, &too_deep);
  for (const std::string& dir : too_deep)
    warning(host_path_of(dir) +
            " lies too deep for a section (a section's path holds 15 characters)");
  Plan plan;
  int inside = 0, beside = 0;
  count_forums(top, &inside, &beside);
  // The majority of the forums decides, and a tie, including an archive with no forums, means logs
  // beside the board files. With 3 votes for inside and 1 for beside the flag is set.
  plan.list_flag = inside > beside;
  plan_level(top, true, &plan);
  return plan;
}

// The list lines and item records the plan takes. False when the list
// would not fit in the section table; an item table too small only warns.
bool plan_fits(const std::string& host_dir, const Plan& plan, int* lines, int* items) {
  // The empty plan is refused first, which also guarantees at least one group for the count of
  // rules below.
  if (plan.count() == 0) {
    error(host_dir + " holds nothing to list: no files, forums, titled collections or " +
          "directories of logs; nothing was written");
    return false;
  }
  // Counts the groups that are not empty, since one rule line stands between each two. 3 files, 2
  // forums and 1 directory make 6 sections and 2 rules, so 8 lines.
  int groups =
      !plan.files.empty() + !plan.forums.empty() + !plan.titled.empty() + !plan.dirs.empty();
  *lines = plan.count() + groups - 1;
  if (*lines > SMAX_LIMIT) {
    error("the archive would need " + std::to_string(*lines) + " list lines; a list holds " +
          std::to_string(SMAX_LIMIT) + ": make lists of its parts instead");
    return false;
  }
  *items = 0;
  for (const auto* group : {&plan.files, &plan.forums, &plan.titled, &plan.dirs})
    for (const Section& s : *group) *items += s.items;
  if (*items > IMAX_LIMIT)
    warning("the archive has " + std::to_string(*items) + " items and the item table holds " +
            std::to_string(IMAX_LIMIT) + ": the sections at the end of the list stay empty");
  return true;
}

// Both files or neither.
bool write_archive(const std::string& cfg_path, const std::string& list_path, const Plan& plan,
                   const ConfigValues& values) {
  // The list goes first. If the configuration then fails, write_file has removed its own remains
  // and the finished list is removed here, so a new attempt is not stopped by room_for_files.
  if (uint16_t e = write_file(list_path, list_text(plan))) {
    error("cannot write " + host_path_of(list_path) + ": " + dos_error_text(e) +
          "; nothing was written");
    return false;
  }
  if (uint16_t e = write_file(cfg_path, config_text(values))) {
    dos::remove(list_path.c_str());
    error("cannot write " + host_path_of(cfg_path) + ": " + dos_error_text(e) +
          "; nothing was written");
    return false;
  }
  return true;
}

void report(const std::string& host_dir, const Drive& drive, const std::string& cfg_path,
            const std::string& list_path, const Plan& plan) {
  const int n_files = static_cast<int>(plan.files.size());
  const int n_forums = static_cast<int>(plan.forums.size());
  const int n_titled = static_cast<int>(plan.titled.size());
  const int n_dirs = static_cast<int>(plan.dirs.size());
  std::printf("Wrote %s and %s: %d %s (%d single %s, %d %s, %d titled %s, %d %s of logs).\n",
              host_path_of(cfg_path).c_str(), host_path_of(list_path).c_str(), plan.count(),
              plural(plan.count(), "section", "sections"), n_files,
              plural(n_files, "file", "files"), n_forums, plural(n_forums, "forum", "forums"),
              n_titled, plural(n_titled, "collection", "collections"), n_dirs,
              plural(n_dirs, "directory", "directories"));
  std::printf("The list directory is %s; forum logs are looked for %s.\n", drive.list_dir.c_str(),
              plan.list_flag ? "in the directory of each forum's name" : "beside the board files");
  if (drive.own_drive) {
    // The value holds at least one ';', which the shell would take as the end of the command, so
    // shell_quoted puts it in quotes.
    std::printf(
        "The archive is drive %c: of its own. Set this in your shell (and in its startup\n"
        "file, so that every start of tova sees it):\n"
        "  export TOVA_DRIVES=%s\n",
        drive.list_dir[0], shell_quoted(drive.drives).c_str());
  }
  std::printf("Browse it with:\n  cd %s && tovarun tova\n", shell_quoted(host_dir).c_str());
}

}  // namespace

// The arguments begin with NAME at index 0; neither the program name nor the option is among them.
// A wrong count or name gives the usage status, and later failures give the failed status.
int new_archive_main(int argc, const char* const* argv) {
  if (argc == 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
    usage(stdout);
    return NEW_ARCHIVE_OK;
  }
  if (argc != 2) {
    usage(stderr);
    return NEW_ARCHIVE_USAGE;
  }
  std::string title, list_file;
  if (!list_name(argv[0], &title, &list_file)) {
    error(std::string("the list name \"") + argv[0] +
          "\" cannot be a list file's name: 1-8 bytes in Shift-JIS (a kanji takes two), no dot, "
          "blank or any of \"*+,/:;<=>?[\\]|");
    return NEW_ARCHIVE_USAGE;
  }
  std::string host_dir;
  if (!archive_directory(argv[1], &host_dir)) return NEW_ARCHIVE_FAILED;
  std::string message;
  // Must come before choose_drive, which asks which letters are mapped and what their roots are.
  if (!dos::drives_init(std::getenv("TOVA_DRIVES"), &message)) {
    error(message);
    return NEW_ARCHIVE_FAILED;
  }
  Drive drive;
  if (!choose_drive(host_dir, &drive)) return NEW_ARCHIVE_FAILED;
  // Both paths are built on the chosen drive, so they reach the archive by the same map that the
  // user is told to set.
  const std::string cfg_path = join(drive.list_dir, CONFIG_NAME);
  const std::string list_path = join(drive.list_dir, list_file);
  if (!room_for_files(host_dir, drive, cfg_path, list_path)) return NEW_ARCHIVE_FAILED;

  Plan plan = plan_archive(drive);
  int lines = 0, items = 0;
  if (!plan_fits(host_dir, plan, &lines, &items)) return NEW_ARCHIVE_FAILED;

  ConfigValues values;
  values.title = title;
  values.list = list_file;
  values.list_dir = drive.list_dir;
  values.list_flag = plan.list_flag;
  // Room for lines the user adds.
  values.smax = std::min(SMAX_LIMIT, std::max(50, lines + 20));
  // Half as many items again plus 50, at least 200: 60 items give 200 and 400 give 650, before the
  // cap. The cap can fall below the number of items, which is the case plan_fits warns about.
  values.imax = std::min(IMAX_LIMIT, std::max(200, items + items / 2 + 50));
  values.host_dir = host_dir;
  values.drives = drive.drives;
  if (!write_archive(cfg_path, list_path, plan, values)) return NEW_ARCHIVE_FAILED;
  report(host_dir, drive, cfg_path, list_path, plan);
  return NEW_ARCHIVE_OK;
}
