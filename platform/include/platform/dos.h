// DOS file services over the host file system.
//
// Everything above the platform layer speaks DOS paths ("C:\NET\LOG.TXT",
// Shift-JIS, backslashes) and gets DOS results: 0 for success or a DOS
// error code. This is the only place that touches the host file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_basics.h"
#include "platform/find_record.h"

namespace dos {

// DOS error codes, as INT 21h returns them.
inline constexpr uint16_t OK = 0;
inline constexpr uint16_t ERR_INVALID_FUNCTION = 0x01;
inline constexpr uint16_t ERR_FILE_NOT_FOUND = 0x02;
inline constexpr uint16_t ERR_PATH_NOT_FOUND = 0x03;
inline constexpr uint16_t ERR_TOO_MANY_OPEN = 0x04;
inline constexpr uint16_t ERR_ACCESS_DENIED = 0x05;
inline constexpr uint16_t ERR_INVALID_HANDLE = 0x06;
inline constexpr uint16_t ERR_NO_MEMORY = 0x08;
inline constexpr uint16_t ERR_INVALID_ACCESS = 0x0C;
inline constexpr uint16_t ERR_INVALID_DRIVE = 0x0F;
inline constexpr uint16_t ERR_REMOVE_CURRENT_DIR = 0x10;
inline constexpr uint16_t ERR_NOT_SAME_DEVICE = 0x11;
inline constexpr uint16_t ERR_NO_MORE_FILES = 0x12;
inline constexpr uint16_t ERR_NOT_READY = 0x15;
inline constexpr uint16_t ERR_WRITE_FAULT = 0x1D;
inline constexpr uint16_t ERR_READ_FAULT = 0x1E;
inline constexpr uint16_t ERR_DISK_FULL = 0x27;
inline constexpr uint16_t ERR_FILE_EXISTS = 0x50;
inline constexpr uint16_t ERR_CANNOT_MAKE = 0x52;
inline constexpr uint16_t ERR_FAIL_ON_INT24 = 0x53;

// File attribute bits.
enum : uint8_t {
  ATTR_READONLY = 0x01,
  ATTR_HIDDEN = 0x02,
  ATTR_SYSTEM = 0x04,
  ATTR_VOLUME = 0x08,
  ATTR_DIRECTORY = 0x10,
  ATTR_ARCHIVE = 0x20,
  // In a search mask: symbolic links come back as themselves, with this
  // attribute and never as directories. Browsing leaves it out and sees
  // what a link points to.
  ATTR_LINK = 0x40,
  // In a search mask: files, directories and (with ATTR_LINK) links that the
  // directory lists as such come back as that kind without a look at the
  // entry itself: no time, date or size, and no read-only attribute.
  ATTR_KIND_ONLY = 0x80,
};

// Open modes: the access in the low two bits, text translation as a flag.
enum : uint8_t {
  OPEN_READ = 0,
  OPEN_WRITE = 1,
  OPEN_READWRITE = 2,
  OPEN_TEXT = 0x80,  // CR LF <-> LF, and Ctrl-Z ends the file on reading
};

enum class SeekFrom : uint8_t { Start = 0, Current = 1, End = 2 };

// Longest DOS path the services accept, without its NUL.
constexpr size_t MAX_PATH_BYTES = 127;

// --- Drive map --------------------------------------------------------------

// Sets up the drive map from a TOVA_DRIVES value (nullptr: the defaults, C is
// $HOME and Z is /) and makes the drive and directory of the host working
// directory current. An empty value counts as unset. On failure returns
// false and writes a message (ASCII or UTF-8 host text) into error.
bool drives_init(const char* spec, std::string* error);

// Drive map for tests: letter -> host directory, nothing else mapped. The
// current drive becomes the lowest mapped letter, at its root.
bool drives_init_for_test(std::string_view spec, std::string* error);

// Host directory of a drive (0 = A), or empty when the drive is not mapped.
std::string drive_root(int drive);
bool drive_is_mapped(int drive);

// --- Critical errors --------------------------------------------------------

void set_critical_error_handler(CriticalErrorHandler handler);

// --- Long work --------------------------------------------------------------

// Called as a call that may take long begins (each path it resolves, each
// read and write, each step of a directory search), so that whoever shows
// the program's output can keep it flowing while the program works on. The
// screen installs one; returns the hook it replaces (nullptr: none).
using LongWorkHook = void (*)();
LongWorkHook set_long_work_hook(LongWorkHook hook);

// --- Drives and directories -------------------------------------------------

int get_drive();                // 0 = A
uint16_t set_drive(int drive);  // 0 = A; ERR_INVALID_DRIVE when not mapped
int last_drive();               // number of drive letters DOS reports (26)

// Current directory of a drive (0 = current, 1 = A) without drive and
// leading backslash, as DOS function 47h gives it: "" for the root.
uint16_t get_current_dir(int drive, std::string* out);
uint16_t change_dir(const char* path);
uint16_t make_dir(const char* path);
uint16_t remove_dir(const char* path);

// Free space of a drive (0 = current, 1 = A) in bytes.
uint16_t free_space(int drive, uint64_t* bytes);

// --- Files ------------------------------------------------------------------

uint16_t open(const char* path, uint8_t mode, int* handle);
uint16_t create(const char* path, uint8_t attributes, int* handle);
uint16_t create_text(const char* path, int* handle);  // create with text translation
uint16_t read(int handle, void* buffer, size_t count, size_t* done);
uint16_t write(int handle, const void* buffer, size_t count, size_t* done);
uint16_t seek(int handle, int64_t offset, SeekFrom from, uint64_t* position);
uint16_t close(int handle);

uint16_t rename(const char* from, const char* to);
uint16_t remove(const char* path);
uint16_t get_attributes(const char* path, uint8_t* attributes);
uint16_t set_attributes(const char* path, uint8_t attributes);
uint16_t get_file_time(int handle, uint16_t* time, uint16_t* date);
uint16_t set_file_time(int handle, uint16_t time, uint16_t date);
// The time and date of a file that open would open for reading, as
// get_file_time would give them, without opening it: OK, else the error.
uint16_t readable_file_time(const char* path, uint16_t* time, uint16_t* date);

// --- File operations that keep what is there -------------------------------

// One host entry as the file operations look at it.
struct FileInfo {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  bool link = false;  // the entry itself is a symbolic link
  bool directory = false;
};

// follow_links: what a link points to (the same data by another path has the
// same device and inode); else the entry itself.
uint16_t file_info(const char* path, bool follow_links, FileInfo* info);

// Copies a file to `to` (a file path, existing or not) through a temporary
// name in to's directory that is renamed over `to` once the copy is
// complete, with the source's permission bits and modification time. A link
// is copied as a link, and holes of a sparse file stay holes. `to` stays as
// it was when the copy fails: ERR_DISK_FULL when the destination cannot
// take the data, ERR_READ_FAULT when the source cannot be read,
// ERR_ACCESS_DENIED for a destination that is read-only or not a file,
// ERR_FILE_EXISTS when `to` is missing and names the source's DOS name
// while an entry of the source's host name is there under another.
uint16_t copy_replacing(const char* from, const char* to);

// Makes a directory that copies `model`: under model's host name when path
// ends in model's DOS name, so that its copy is not an alias.
uint16_t make_dir_like(const char* path, const char* model);

// Deletes a symbolic link itself (ERR_ACCESS_DENIED for anything else).
uint16_t remove_link(const char* path);

// Renames a file, link or directory to a name that does not exist, also
// across drives that lie on one host file system (ERR_NOT_SAME_DEVICE
// otherwise, ERR_FILE_EXISTS when `to` exists).
uint16_t move_entry(const char* from, const char* to);

// --- Copies and moves by host name -------------------------------------------
// An alias (LONGNA~1.TXT) is numbered in its directory: one host file has
// other aliases elsewhere, and another file may have this one. A copy or
// move into a directory therefore goes under the source's host name and
// meets only the entry of that host name there, whatever its DOS name.

// The entry of the directory to_dir that has the host name of the entry
// `from`: OK with its DOS path in *path and what it is (the entry itself,
// a link as a link) in *info, each nullptr when not wanted (the path reads
// to_dir's names, the info does not); ERR_FILE_NOT_FOUND when there is
// none.
uint16_t same_host_name(const char* from, const char* to_dir, std::string* path,
                        FileInfo* info = nullptr);

// Copies the entry `from` (a file or a link, as copy_replacing) into the
// directory to_dir under its host name, never under another name there.
// replace: an entry of that host name is replaced once the copy is complete
// (never a directory or a read-only file: ERR_ACCESS_DENIED); else it stays
// and the copy fails with ERR_FILE_EXISTS. Errors as copy_replacing's.
uint16_t copy_into(const char* from, const char* to_dir, bool replace);

// Renames the entry `from` into the directory to_dir under its host name
// unless an entry of that host name is there (ERR_FILE_EXISTS);
// ERR_NOT_SAME_DEVICE across host file systems.
uint16_t move_into(const char* from, const char* to_dir);

// Makes in to_dir a directory under the host name of the directory `model`
// unless an entry of that host name is there (ERR_FILE_EXISTS); *path gets
// its DOS path, which copy_found then finds without looking it up, as after
// make_found_dir. ERR_ACCESS_DENIED where to_dir takes nothing.
uint16_t make_dir_into(const char* model, const char* to_dir, std::string* path);

// Whether this user may make entries in the directory `path`: OK, or
// ERR_ACCESS_DENIED (its permissions, a read-only file system); else the
// error of the path.
uint16_t writable_directory(const char* path);

// Whether `path`, or the nearest of its parents that exists, is the
// directory `top` or lies below it, links resolved.
uint16_t inside_tree(const char* top, const char* path, bool* inside);

// Copies count bytes from the position of one handle to that of another
// with the host's fastest way; done gets what arrived. ERR_DISK_FULL when
// the destination could take no more.
uint16_t copy_between(int from, int to, uint64_t count, uint64_t* done);

// Called as a copy of one file's data goes on, with the bytes copied so far
// of the file's size; returns the hook it replaces (nullptr: none).
using CopyProgressHook = void (*)(uint64_t done, uint64_t total);
CopyProgressHook set_copy_progress_hook(CopyProgressHook hook);

// Cuts or extends an open file to size bytes.
uint16_t set_size(int handle, uint64_t size);

// --- Directory search -------------------------------------------------------

// The search state lives in the record's reserved area, so a copy of the
// record continues the search like the original.
uint16_t find_first(const char* pattern, uint8_t mask, FindRecord* record);
uint16_t find_next(FindRecord* record);

// The DOS name that the entry a search put into the record (or a copy of
// it, kept since) has now in its directory dir: the record knows the host
// name it found, so an alias that was renumbered since (a name deleted
// before it) still leads to that entry. OK with the name;
// ERR_FILE_NOT_FOUND when dir holds no entry of that host name any more. A
// record of "." or "..", or one made by hand, has the name it holds.
uint16_t current_name(const char* dir, const FindRecord* record, std::string* name);

// The entry that the record's last step found, without looking its name
// up again (the walks of the file operations change the directories they
// look up in): deleted (a file or a link, never a directory, a read-only
// file refused), or copied into to_dir under its own host name when no
// entry has that name there (else ERR_FILE_EXISTS).
uint16_t remove_found(const FindRecord* record);
uint16_t copy_found(const FindRecord* record, const char* to_dir);
// Makes in to_dir a directory under the host name of the directory that the
// record's last step found, unless an entry has that name there
// (ERR_FILE_EXISTS); copy_found then finds it, by its DOS path `path`,
// without looking it up.
uint16_t make_found_dir(const FindRecord* record, const char* to_dir, const char* path);

// A search of the directory that the record's last step found (never a
// link: ERR_PATH_NOT_FOUND), for a pattern of one name ("*.*"), as
// find_first of its path would be, without looking the path up again: the
// walks of the file operations go down a tree so, and never through a link
// put there since. ERR_INVALID_HANDLE when the record's search has ended.
uint16_t find_first_below(const FindRecord* found_dir, const char* pattern, uint8_t mask,
                          FindRecord* record);
// Removes the directory that the record's last step found, when it is
// empty (never a link). ERR_INVALID_HANDLE when the record's search has ended.
uint16_t remove_found_dir(const FindRecord* record);
// After copy_found copied the file or link that the record's last step
// found, deletes it from its directory: only while it is the entry that was
// copied, unchanged, and the copy holds it whole (the same size and time; a
// link as a link). ERR_ACCESS_DENIED for a read-only file, which stays, and
// ERR_FILE_EXISTS for an entry that changed since; ERR_INVALID_HANDLE when
// the search's last copy_found did not copy this entry.
uint16_t remove_found_copied(const FindRecord* record);

// --- Host paths -------------------------------------------------------------

// Host path of a DOS path. Existing components resolve to their host
// entries; the rest are taken as given (converted to the host encoding).
uint16_t to_host_path(const char* path, std::string* host);

// Host file of a program named by a DOS path: the file itself, or for a
// NAME.EXE that does not exist, a host file NAME with the execute permission
// (Linux programs have no extension). The last name is looked for as
// execvp looks for a command, with a stat of each of its likely host forms
// (as given, small, capitalised); in another letter case it is found only
// in a directory small enough to read.
bool program_host_path(const char* path, std::string* host);

// Whether a DOS path names an entry of any kind (a directory too), or a
// program as program_host_path finds it: DOS's test for a file's
// attributes, as a search for commands and files along PATH makes it.
bool entry_or_program_exists(const char* path);

// The DOS form of the first directory of the host PATH, in its order, that
// holds `name` (one DOS name) as entry_or_program_exists finds it there and
// that `accept` takes; nullopt when there is none. The directories are
// looked in by their host paths and only the one found is given its DOS
// form: the same directory, in the same order, as a search along
// getenv("PATH"), without reading the parents of every entry.
std::optional<std::string> path_directory_holding(
    std::string_view name, const std::function<bool(const std::string& dos_dir)>& accept);

// While one is open, each directory is looked at once: a search of many
// names (along PATH: every directory, for each extension) takes what it
// finds as one DOS call would, instead of looking at every directory again
// for every name. For searches only: a directory this process changes while
// one is open may not show the change until it closes. Nests.
class OneLook {
 public:
  OneLook();
  ~OneLook();
  OneLook(const OneLook&) = delete;
  OneLook& operator=(const OneLook&) = delete;
};

// Reads ahead the names of the directories the program needs first: the
// current directory, TMP, where the work data may go, and the small
// directories of PATH, which a command's search reads for other letter
// cases; never a large one, whose names program_host_path and
// entry_or_program_exists find without reading it. Kept names are checked
// against the directory at every use, as always.
// Never calls the critical-error handler. The keyboard runs it while the
// program waits for a key.
void read_ahead();

// DOS path of a host path, through the drive whose root is its longest
// prefix. False when no drive holds it or a component is missing.
bool from_host_path(std::string_view host, std::string* dos_path);

// DOS name of one host entry of a host directory ("" when it is not there).
std::string dos_name_of(std::string_view host_dir, std::string_view host_name);

// --- Host names on the screen -----------------------------------------------

// A host name as the screen can show it, in Shift-JIS: a UTF-8 name
// converted, a name that is Shift-JIS already as it is, and every character
// that Shift-JIS cannot hold, byte that is neither, or control byte as the
// full-width "？".
std::string shown_host_name(std::string_view host);

// The host names of the entries of one DOS directory, for a screen that
// shows them beside their DOS names: the directory is found once and its
// kept listing answers for each entry, so a page of rows reads nothing more.
// Holds the listing as it stood when made.
class ShownHostNames {
 public:
  // A directory that cannot be found knows no names.
  explicit ShownHostNames(const char* dir);
  ~ShownHostNames();
  ShownHostNames(const ShownHostNames&) = delete;
  ShownHostNames& operator=(const ShownHostNames&) = delete;

  // The DOS directory as given.
  const std::string& dir() const { return dir_; }
  // The shown host name (shown_host_name) of the entry that a search of
  // this directory put into the record, or a copy of it, found by the
  // identity the record keeps (FIND_IDENTITY_AT); "" for a record of "."
  // or "..", one made by hand, or an entry the listing does not hold.
  std::string of(const FindRecord* record) const;

 private:
  std::string dir_;
  std::shared_ptr<const void> listing_;
};

// --- Packed dates and times -------------------------------------------------

struct DateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

uint16_t pack_date(int year, int month, int day);
uint16_t pack_time(int hour, int minute, int second);
DateTime unpack(uint16_t date, uint16_t time);

}  // namespace dos
