// The list shell's two tables: sections (one per list-file line) and the
// items built from the disk for them. Both are fixed-size records that go
// into the work data byte for byte, so every field sits at a fixed offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/le.h"

// --- Sections ---------------------------------------------------------------

enum : uint8_t {
  SECT_END = 0,  // record not in use
  SECT_FILE = 1,
  SECT_DIR = 2,
  SECT_TITLED = 3,
  SECT_FORUM = 4,
  SECT_RULE = 5,
};

// SectionRec.flags
enum : uint8_t {
  SECT_NEW = 0x02,      // at least one item is new
  SECT_PRESENT = 0x04,  // at least one item file exists
};

constexpr int VIEW_COUNT = 3;
constexpr int SECTION_PATH_BYTES = 16;   // 15 characters and the NUL
constexpr int SECTION_TITLE_BYTES = 25;  // 24 bytes and the NUL

struct SectionView {
  le::I16 count;  // items of the view
  le::I16 first;  // first item of the view, -1 while it has not been built
};
static_assert(sizeof(SectionView) == 4);

struct SectionRec {
  uint8_t kind = SECT_END;               //  0
  uint8_t flags = 0;                     //  1
  uint8_t reserved_2 = 0;                //  2: copied into a file section's item
  SectionView views[VIEW_COUNT];         //  3: count and first of views 0-2
  uint8_t reserved_15[4] = {};           // 15
  char path[SECTION_PATH_BYTES] = {};    // 19: file, directory or stem, list-relative
  char title[SECTION_TITLE_BYTES] = {};  // 35
  uint8_t reserved_60[52] = {};          // 60

  int16_t view_count(int v) const { return views[v].count; }
  int16_t view_first(int v) const { return views[v].first; }
  void set_view_count(int v, int16_t n) { views[v].count = n; }
  void set_view_first(int v, int16_t i) { views[v].first = i; }
};
static_assert(sizeof(SectionRec) == 112);
static_assert(alignof(SectionRec) == 1);
static_assert(offsetof(SectionRec, kind) == 0);
static_assert(offsetof(SectionRec, flags) == 1);
static_assert(offsetof(SectionRec, reserved_2) == 2);
static_assert(offsetof(SectionRec, views) == 3);
static_assert(offsetof(SectionRec, reserved_15) == 15);
static_assert(offsetof(SectionRec, path) == 19);
static_assert(offsetof(SectionRec, title) == 35);
static_assert(offsetof(SectionRec, reserved_60) == 60);

// --- Items ------------------------------------------------------------------

// ItemRec.flags, bits 0-5; bits 6-10 hold the family, bits 11-15 the board.
enum : uint16_t {
  ITEM_USED = 0x0001,
  ITEM_NEW = 0x0002,
  ITEM_PRESENT = 0x0004,
  ITEM_ALT = 0x0008,  // the board's third-family log exists
  ITEM_TAGGED = 0x0010,
  ITEM_RESERVED_5 = 0x0020,  // cleared with the marks, never set
};
constexpr uint16_t ITEM_MARKS = ITEM_NEW | ITEM_PRESENT | ITEM_ALT | ITEM_TAGGED | ITEM_RESERVED_5;
constexpr unsigned ITEM_FAMILY_SHIFT = 6;
constexpr uint16_t ITEM_FAMILY_MASK = 0x07C0;
constexpr unsigned ITEM_BOARD_SHIFT = 11;
constexpr uint16_t ITEM_BOARD_MASK = 0xF800;

constexpr int DIR_NAME_BYTES = 18;     // 8.3 name, or the placeholder
constexpr int TITLED_NAME_BYTES = 47;  // "%-46.46s" and the NUL
constexpr int TITLED_FILE_BYTES = 29;  // 28 bytes and the NUL
constexpr int TITLED_TITLE_WIDTH = 46;
constexpr int BOARD_DATE_BYTES = 6;    // five characters and the NUL
constexpr int BOARD_TITLE_BYTES = 41;  // "%-40.40s" and the NUL
constexpr int BOARD_TITLE_WIDTH = 40;

// The payload forms, by the kind of the owning section. Offsets in the
// comments are those within the whole ItemRec.
// What the directory search found of the file's host name (the find
// record's bytes 9-16): the name stays the file's own when its directory's
// aliases are numbered anew.
constexpr int HOST_IDENTITY_BYTES = 8;
struct DirPayload {
  char name[DIR_NAME_BYTES] = {};                   //  4
  uint8_t host_identity[HOST_IDENTITY_BYTES] = {};  // 22
  uint8_t rest[50] = {};                            // 30
};
struct FilePayload {
  char name[SECTION_PATH_BYTES] = {};  //  4: copy of the section's path
  uint8_t rest[60] = {};               // 20
};
struct TitledPayload {
  char name[TITLED_NAME_BYTES] = {};  //  4: the title, blank-padded to 46
  char file[TITLED_FILE_BYTES] = {};  // 51: upper case, in the directory path
};
struct ForumPayload {
  le::I16 msg_count;                         //  4
  char date[BOARD_DATE_BYTES] = {};          //  6
  char board_title[BOARD_TITLE_BYTES] = {};  // 12
  uint8_t rest[27] = {};                     // 53
};
static_assert(sizeof(DirPayload) == 76 && sizeof(FilePayload) == 76);
static_assert(sizeof(TitledPayload) == 76 && sizeof(ForumPayload) == 76);
static_assert(offsetof(DirPayload, host_identity) == 22 - 4);
static_assert(offsetof(TitledPayload, file) == 51 - 4);
static_assert(offsetof(ForumPayload, date) == 6 - 4);
static_assert(offsetof(ForumPayload, board_title) == 12 - 4);

union ItemPayload {
  ItemPayload() : raw{} {}
  uint8_t raw[76];
  DirPayload dir;
  FilePayload file;
  TitledPayload titled;
  ForumPayload forum;
};
static_assert(sizeof(ItemPayload) == 76 && alignof(ItemPayload) == 1);

struct ItemRec {
  le::U16 flags;        // 0
  le::I16 section;      // 2: owning section
  ItemPayload payload;  // 4
};
static_assert(sizeof(ItemRec) == 80);
static_assert(alignof(ItemRec) == 1);
static_assert(offsetof(ItemRec, flags) == 0);
static_assert(offsetof(ItemRec, section) == 2);
static_assert(offsetof(ItemRec, payload) == 4);

inline bool has_flag(const ItemRec& item, uint16_t flag) { return (item.flags & flag) != 0; }
inline void set_flag(ItemRec& item, uint16_t flag, bool on) {
  item.flags = static_cast<uint16_t>(on ? (item.flags | flag) : (item.flags & ~flag));
}
inline int item_family(const ItemRec& item) {
  return (item.flags & ITEM_FAMILY_MASK) >> ITEM_FAMILY_SHIFT;
}
inline void set_item_family(ItemRec& item, int family) {
  item.flags = static_cast<uint16_t>(
      (item.flags & ~ITEM_FAMILY_MASK) |
      ((static_cast<unsigned>(family) << ITEM_FAMILY_SHIFT) & ITEM_FAMILY_MASK));
}
inline int item_board(const ItemRec& item) {
  return (item.flags & ITEM_BOARD_MASK) >> ITEM_BOARD_SHIFT;
}
inline void set_item_board(ItemRec& item, int board) {
  item.flags =
      static_cast<uint16_t>((item.flags & ~ITEM_BOARD_MASK) |
                            ((static_cast<unsigned>(board) << ITEM_BOARD_SHIFT) & ITEM_BOARD_MASK));
}

// --- Board log names --------------------------------------------------------

// Suffix characters of the board log files: two per family, the second of
// each pair adding 10 to the board number.
inline constexpr char FAMILY_CHARS[] = "_~#$%&";

// The suffix scheme names boards 0 to 20; higher numbers would land on the
// characters of another family, so such boards have no log file.
constexpr int MAX_BOARD = 20;

// The two suffix characters of the log of a board (0-MAX_BOARD) of a family
// (1-3), the digit in lower case: board 5 of family 1 gives "_5", board 20
// "~a", board 0 "~b". Returns false for a board or family without a name.
bool board_suffix(int family, int board, char suffix[2]);

// The inverse: the family (1-3) and board of a two-character suffix, in
// either letter case. Only the suffixes board_suffix makes are accepted.
bool decode_board_suffix(char first, char second, int* family, int* board);

// --- The tables -------------------------------------------------------------

// The section and item tables of this run (work buffers 7 and 8) and their
// sizes.
SectionRec* list_sections();
ItemRec* list_items();
int section_max();
int item_max();

// Whether the list in force keeps each section's files in a subdirectory
// named after its path (list_flag of SharedState).
bool list_flag();

// Number of sections in use: those before the first SECT_END record.
int section_count();

// The owning section of an item, or null when its index is out of range.
SectionRec* section_of(const ItemRec& item);

// Takes the lowest-numbered free item record and returns its index, or -1
// when every record is used. Only the flag word is set (ITEM_USED); the rest
// keeps its old contents.
int16_t allocate_item();

// While one is open, records are only taken, never given back, so each
// allocate_item goes on from the record it took last instead of searching
// from the first. Nests; the builds of a load open one.
class ItemTakingRun {
 public:
  ItemTakingRun();
  ~ItemTakingRun();
  ItemTakingRun(const ItemTakingRun&) = delete;
  ItemTakingRun& operator=(const ItemTakingRun&) = delete;
};

// Empties both tables: every view unbuilt (-1), every item free.
void clear_lists();

// Clears the new and present marks of the sections from..to-1 (to = -1: all)
// and, for forums, the marks and tags of the items of their three views.
void clear_section_marks(int from, int to);

// The item under the cursor at a list level (0 = section list, 1-3 = item
// pane showing view 0-2), or -1 when that view was never built. The position
// is not checked against the view's count.
int16_t current_item(int level);

// --- Item file names --------------------------------------------------------

enum class NameForm : int {
  FileName = 0,   // the item's file name
  FullPath = 1,   // its path
  FileName2 = 2,  // same as FileName
  Directory = 3,  // the section's directory
};
enum class UseFamily : int { No = 0, Yes = 1 };

// Room that item_file_name needs in its output.
constexpr int ITEM_NAME_BYTES = 81;

// Side outputs of item_file_name, read by the $F and $N codes: the stem of a
// titled or forum section and the board of a forum item.
char (&name_stem())[SECTION_PATH_BYTES];
int16_t& name_board();

// Writes the file name, path or directory of an item into out
// (ITEM_NAME_BYTES). With UseFamily::No a titled or forum item names the
// section's own list file (title or board file). Rules and separators leave
// out untouched. A name that has no file, or a path that would not fit in
// 80 bytes, gives an empty text, so a command is never handed a cut name.
void item_file_name(NameForm form, int item, char* out, UseFamily use_family);
inline void item_file_name(int form, int item, char* out, int use_family) {
  item_file_name(static_cast<NameForm>(form), item, out,
                 use_family ? UseFamily::Yes : UseFamily::No);
}
