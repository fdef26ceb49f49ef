/*
 * Exercises the DOS file layer against real directories of the host. The tests on files build a
 * HostTree, map its directories as drives, act through DOS paths and then check the error code,
 * the DOS view or the host's files. The first groups cover generated names and searches; later
 * ones cover dates, attributes, handles, drives, the environment, names kept between calls, and
 * the hook called during long work. The drive map, environment variables and hooks belong to the
 * whole process, so tests that change variables or hooks restore or clear them at the end.
 */
#include "platform/dos.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host_tree.h"
#include "platform/encoding.h"
#include "platform/environment.h"
#include "platform/screen.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// Names come back from the DOS layer in Shift-JIS, so expected Japanese names have to be converted
// before comparing.
std::string sj(const char* utf8) { return sjis::from_utf8(utf8); }

struct Found {
  std::string name;
  uint8_t attribute;
  bool operator==(const Found&) const = default;
};

// Collects until the search returns anything but OK. A missing directory and a search without
// matches therefore both give an empty list; tests that care which it was call find_first
// themselves.
std::vector<Found> list(const std::string& pattern, uint8_t mask) {
  std::vector<Found> out;
  dos::FindRecord rec;
  for (uint16_t e = dos::find_first(pattern.c_str(), mask, &rec); e == dos::OK;
       e = dos::find_next(&rec))
    out.push_back({rec.name, rec.attribute});
  return out;
}

std::vector<std::string> names(const std::string& pattern, uint8_t mask) {
  std::vector<std::string> out;
  for (const auto& f : list(pattern, mask)) out.push_back(f.name);
  return out;
}

TEST(DosNames, ValidNamesKeepTheirNameInCapitalsOthersGetStableUniqueAliases) {
  HostTree t;
  t.map();
  for (const char* n :
       {"readme.txt", "README.TXT", "Long File Name.text", "long file two.text", ".bashrc",
        "日本語.txt", "日本語ファイル.txt", "a.b.c", "foo+bar", "x.jpeg"})
    t.file(std::string("c/") + n);
  // A name that does not fit 8.3 loses what DOS cannot hold and takes a number: "a.b.c" loses its
  // inner dot and becomes AB~1.C, "foo+bar" its plus sign, and "x.jpeg" has its extension cut to
  // three letters. The long Japanese name keeps three characters because each takes two bytes,
  // filling the six that stand before "~1".
  std::vector<std::string> expected = {"README.TXT",    // the capitals sort first and keep the name
                                       "README~1.TXT",  // its lower-case twin
                                       "LONGFI~1.TEX",   "LONGFI~2.TEX",    "BASHRC~1",
                                       "AB~1.C",         "FOOBAR~1",        "X~1.JPE",
                                       sj("日本語.TXT"), sj("日本語~1.TXT")};
  std::vector<std::string> first = names("C:\\*.*", 0x27);
  EXPECT_THAT(first, UnorderedElementsAreArray(expected));
  EXPECT_EQ(first, names("C:\\*.*", 0x27)) << "names must be stable across searches";
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end())) << "search order is DOS name order";
  // A set drops repeats, so equal sizes prove that no two files share a DOS name.
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());
}

TEST(DosNames, ADirectoryOfPlainNamesKeepsThemWhenANameNeedingAnAliasJoins) {
  HostTree t;
  t.map();
  // Names that are 8.3 names once in capitals, one of them alias-shaped.
  for (const char* n : {"f000_1", "F000~B", "b.log", "Zeta", "longfi~1.tex", "a1.txt"})
    t.file(std::string("c/d/") + n, n);
  const std::vector<std::string> plain = {"A1.TXT", "B.LOG",        "F000_1",
                                          "F000~B", "LONGFI~1.TEX", "ZETA"};
  EXPECT_EQ(names("C:\\D\\*.*", 0x27), plain) << "each name in capitals, in DOS name order";
  for (const char* path : {"C:\\D\\F000_1", "c:\\d\\zeta", "C:\\D\\LongFi~1.Tex"}) {
    int h = -1;
    EXPECT_EQ(dos::open(path, dos::OPEN_READ, &h), dos::OK) << path;
    dos::close(h);
  }
  // A twin in other letters and a long name: they get aliases, past the
  // names the directory already has; those keep theirs.
  t.file("c/d/B.LOG");
  // The stem would give LONGFI~1.TEX, but the host file longfi~1.tex already owns that name in
  // capitals, so this one must move on to ~2.
  t.file("c/d/Long File Name.text");
  std::vector<std::string> expected = plain;
  // The edits follow the sorted order: the old B.LOG is pushed to index 2 and renamed there, since
  // its file is now the lower-case twin. The new long name then goes in at index 6, just before
  // ZETA.
  expected.insert(expected.begin() + 1, "B.LOG");  // the capitals keep it
  expected[2] = "B~1.LOG";
  expected.insert(expected.begin() + 6, "LONGFI~2.TEX");
  EXPECT_EQ(names("C:\\D\\*.*", 0x27), expected);
}

TEST(DosNames, LookupIsCaseInsensitiveAndFindsAliases) {
  HostTree t;
  t.map();
  t.file("c/net/log.txt", "lower");
  t.file("c/Net/Other.Txt", "other");  // sorts before "net", so it keeps NET
  t.file("c/net/a long name.log", "long");
  struct Case {
    const char* path;
    // The content tells which of the twin directories, NET or NET~1, the path really led to.
    const char* content;
  } cases[] = {{"C:\\NET~1\\LOG.TXT", "lower"},
               {"c:\\net~1\\log.txt", "lower"},
               {"C:\\NET~1\\ALONGN~1.LOG", "long"},
               {"C:\\NET\\OTHER.TXT", "other"},
               {"c:\\Net\\other.txt", "other"}};
  for (const auto& c : cases) {
    int h = -1;
    ASSERT_EQ(dos::open(c.path, dos::OPEN_READ, &h), dos::OK) << c.path;
    // Zero-filled and read one byte short of its size, so the text is always terminated for the
    // string comparison.
    char buf[16] = {};
    size_t n = 0;
    ASSERT_EQ(dos::read(h, buf, sizeof buf - 1, &n), dos::OK);
    EXPECT_STREQ(buf, c.content) << c.path;
    dos::close(h);
  }
  int h = -1;
  // Only a missing last name is "file not found"; a missing directory on the way, or a drive that
  // is not mapped, is "path not found".
  EXPECT_EQ(dos::open("C:\\NET~1\\NOPE.TXT", dos::OPEN_READ, &h), dos::ERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos::open("C:\\NOPE\\LOG.TXT", dos::OPEN_READ, &h), dos::ERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos::open("Q:\\LOG.TXT", dos::OPEN_READ, &h), dos::ERR_PATH_NOT_FOUND);
}

TEST(DosNames, CreatedNamesAreCreatedAsGivenAndTruncatedLikeDos) {
  HostTree t;
  t.map();
  int h = -1;
  ASSERT_EQ(dos::create(sj("C:\\日本.LOG").c_str(), 0, &h), dos::OK);
  dos::close(h);
  EXPECT_TRUE(t.exists("c/日本.LOG"));
  // Creating does not generate an alias: the name is simply cut to eight and three characters, and
  // that shorter name is what lands on the host.
  ASSERT_EQ(dos::create("C:\\LONGERNAME.TEXT", 0, &h), dos::OK);
  dos::close(h);
  EXPECT_TRUE(t.exists("c/LONGERNA.TEX"));
  // Characters DOS does not allow make the whole call fail, and with the path error, although the
  // directory itself exists.
  EXPECT_EQ(dos::create("C:\\A*B", 0, &h), dos::ERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos::create("C:\\A+B", 0, &h), dos::ERR_PATH_NOT_FOUND);
}

class DosSearch : public ::testing::Test {
 protected:
  // Makes one entry for each attribute: leading dots for hidden, mode 0444 for read-only, and a
  // named pipe, neither file nor directory, for system.
  void SetUp() override {
    t.map();
    t.dir("c/sub/inner");
    t.dir("c/sub/.cache");
    t.file("c/sub/plain.txt", "12345");
    t.file("c/sub/.hidden");
    t.file("c/sub/locked.txt");
    chmod(t.path("c/sub/locked.txt").c_str(), 0444);
    mkfifo(t.path("c/sub/pipe").c_str(), 0644);
  }
  HostTree t;
};

TEST_F(DosSearch, MaskRulesAndDotEntries) {
  using dos::ATTR_ARCHIVE, dos::ATTR_DIRECTORY, dos::ATTR_HIDDEN, dos::ATTR_READONLY,
      dos::ATTR_SYSTEM;
  const Found dot{".", ATTR_DIRECTORY}, dotdot{"..", ATTR_DIRECTORY};
  const Found cache{"CACHE~1", ATTR_DIRECTORY | ATTR_HIDDEN},
      hidden{"HIDDEN~1", ATTR_ARCHIVE | ATTR_HIDDEN}, inner{"INNER", ATTR_DIRECTORY},
      locked{"LOCKED.TXT", ATTR_ARCHIVE | ATTR_READONLY}, pipe{"PIPE", ATTR_SYSTEM},
      plain{"PLAIN.TXT", ATTR_ARCHIVE};
  struct Case {
    // Directory, hidden and system entries appear only when the mask has every such bit they
    // carry. CACHE~1 is both a directory and hidden, so neither 0x10 nor 0x23 shows it, but 0x33
    // does. Read-only and archive never keep an entry out: LOCKED.TXT is there even with mask 0.
    uint8_t mask;
    std::vector<Found> expected;
  } cases[] = {
      {0x00, {locked, plain}},
      {0x10, {dot, dotdot, inner, locked, plain}},
      {0x21, {locked, plain}},
      {0x23, {hidden, locked, plain}},
      {0x33, {dot, dotdot, cache, hidden, inner, locked, plain}},
      {0x37, {dot, dotdot, cache, hidden, inner, locked, pipe, plain}},
  };
  for (const auto& c : cases)
    EXPECT_THAT(list("C:\\SUB\\*.*", c.mask), ElementsAreArray(c.expected))
        << "mask " << int(c.mask);
  EXPECT_THAT(names("C:\\*.*", 0x10), ElementsAre("SUB")) << "no dot entries in a root";
  // The pattern "P*.*" also finds PIPE, a name without an extension.
  EXPECT_THAT(names("C:\\SUB\\P*.*", 0x27), ElementsAre("PIPE", "PLAIN.TXT"));
  EXPECT_THAT(names("C:\\SUB\\*.TXT", 0), ElementsAre("LOCKED.TXT", "PLAIN.TXT"));
  EXPECT_THAT(names("C:\\SUB\\PLAIN.TXT", 0), ElementsAre("PLAIN.TXT"));
  EXPECT_THAT(names("C:\\SUB\\?LAIN.*", 0), ElementsAre("PLAIN.TXT"));
  dos::FindRecord rec;
  // A pattern that matches nothing ends like an exhausted search, while a missing directory is
  // reported as a bad path.
  EXPECT_EQ(dos::find_first("C:\\SUB\\*.ZZZ", 0x37, &rec), dos::ERR_NO_MORE_FILES);
  EXPECT_EQ(dos::find_first("C:\\NONE\\*.*", 0x37, &rec), dos::ERR_PATH_NOT_FOUND);
}

TEST_F(DosSearch, RecordCarriesSizeDateAndContinuesFromACopy) {
  int h = -1;
  ASSERT_EQ(dos::open("C:\\SUB\\PLAIN.TXT", dos::OPEN_READ, &h), dos::OK);
  // The stamp is set through the open handle. DOS times count in steps of two seconds, so an even
  // second comes back unchanged.
  ASSERT_EQ(dos::set_file_time(h, dos::pack_time(13, 45, 30), dos::pack_date(1995, 7, 14)),
            dos::OK);
  dos::close(h);
  dos::FindRecord rec;
  ASSERT_EQ(dos::find_first("C:\\SUB\\*.TXT", 0, &rec), dos::OK);
  dos::FindRecord copy = rec;  // the filer keeps copies of records
  // LOCKED.TXT was the first match. The step works on the copy because the record itself carries
  // the place in the search, and the copy must be able to go on alone.
  ASSERT_EQ(dos::find_next(&copy), dos::OK);
  EXPECT_STREQ(copy.name, "PLAIN.TXT");
  EXPECT_EQ(copy.size, 5u);
  EXPECT_EQ(copy.date, dos::pack_date(1995, 7, 14));
  EXPECT_EQ(copy.time, dos::pack_time(13, 45, 30));
  // The record is also read by byte offset, so its layout may not shift: the date sits at 24 with
  // the low byte first, the size starts at 26 and the name at 30. Byte 42 is the last of the
  // name's 13 bytes and must be zero.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
  EXPECT_EQ(bytes[26], 5);
  EXPECT_EQ(bytes[24] | (bytes[25] << 8), dos::pack_date(1995, 7, 14));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 30)), "PLAIN.TXT");
  EXPECT_EQ(bytes[42], 0);
  EXPECT_EQ(dos::find_next(&copy), dos::ERR_NO_MORE_FILES);
}

TEST(DosDates, PackUnpackAndClamp) {
  // The seconds are all even and the years run from 1980 to 2107, so every case survives packing
  // and unpacking without loss.
  struct Case {
    int y, mo, d, h, mi, s;
  } cases[] = {{1980, 1, 1, 0, 0, 0},
               {1999, 12, 31, 23, 59, 58},
               {2000, 2, 29, 12, 30, 4},
               {2107, 12, 31, 23, 59, 58}};
  for (const auto& c : cases) {
    dos::DateTime dt = dos::unpack(dos::pack_date(c.y, c.mo, c.d), dos::pack_time(c.h, c.mi, c.s));
    EXPECT_EQ(std::vector<int>({dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second}),
              std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s}));
  }
  // The year counts from 1980 in the top bits, then month and day: 0 << 9 | 1 << 5 | 1 is 0x21.
  EXPECT_EQ(dos::pack_date(1980, 1, 1), 0x0021);
  // Seconds are stored halved: 23 << 11 | 59 << 5 | 29 is 0xBF7D.
  EXPECT_EQ(dos::pack_time(23, 59, 58), 0xBF7D);

  HostTree t;
  t.map();
  t.file("c/old.txt");
  t.file("c/far.txt");
  // The first entry is the access time, left as it is; only the modification time is changed
  // below.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
  times[1].tv_sec = 86400 * 365;  // 1971
  utimensat(AT_FDCWD, t.path("c/old.txt").c_str(), times, 0);
  times[1].tv_sec = 4700000000;  // 2118
  utimensat(AT_FDCWD, t.path("c/far.txt").c_str(), times, 0);
  dos::FindRecord rec;
  ASSERT_EQ(dos::find_first("C:\\OLD.TXT", 0, &rec), dos::OK);
  // A host time outside the range DOS can express becomes the nearest end of it instead of
  // wrapping to some other year: 1971 shows as the first day of 1980, 2118 as the last of 2107.
  EXPECT_EQ(rec.date, dos::pack_date(1980, 1, 1));
  ASSERT_EQ(dos::find_first("C:\\FAR.TXT", 0, &rec), dos::OK);
  EXPECT_EQ(rec.date, dos::pack_date(2107, 12, 31));
}

TEST(DosFiles, AttributesReadOnlyAndHidden) {
  HostTree t;
  t.map();
  t.file("c/a.txt");
  t.file("c/.dot");
  uint8_t attr = 0;
  ASSERT_EQ(dos::get_attributes("C:\\A.TXT", &attr), dos::OK);
  EXPECT_EQ(attr, dos::ATTR_ARCHIVE);
  ASSERT_EQ(dos::set_attributes("C:\\A.TXT", dos::ATTR_READONLY), dos::OK);
  struct stat st {};
  stat(t.path("c/a.txt").c_str(), &st);
  // The attribute has no store of its own here: read-only is expressed by taking the owner's write
  // permission off the host file.
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  ASSERT_EQ(dos::get_attributes("C:\\A.TXT", &attr), dos::OK);
  // Only read-only was set, yet archive is still reported for the file.
  EXPECT_EQ(attr, dos::ATTR_ARCHIVE | dos::ATTR_READONLY);
  int h = -1;
  EXPECT_EQ(dos::open("C:\\A.TXT", dos::OPEN_WRITE, &h), dos::ERR_ACCESS_DENIED);
  // The refusal has to come from the DOS layer, as a POSIX host lets a read-only file be deleted
  // from a writable directory.
  EXPECT_EQ(dos::remove("C:\\A.TXT"), dos::ERR_ACCESS_DENIED);
  ASSERT_EQ(dos::set_attributes("C:\\A.TXT", 0), dos::OK);
  EXPECT_EQ(dos::remove("C:\\A.TXT"), dos::OK);
  EXPECT_FALSE(t.exists("c/a.txt"));
  ASSERT_EQ(dos::get_attributes("C:\\DOT~1", &attr), dos::OK);
  EXPECT_EQ(attr, dos::ATTR_ARCHIVE | dos::ATTR_HIDDEN);
  ASSERT_EQ(dos::get_attributes("C:\\", &attr), dos::OK);
  EXPECT_EQ(attr & dos::ATTR_DIRECTORY, dos::ATTR_DIRECTORY);
}

TEST(DosFiles, RenameAndDeleteResults) {
  HostTree t;
  t.map("c", "d");
  t.file("c/one.txt", "1");
  t.file("c/two.txt", "2");
  t.dir("c/dir");
  // The cases run in order on one tree: the renames that must fail leave ONE.TXT where it is, and
  // the last one moves it. An existing target is refused, whereas a plain POSIX rename would
  // replace it.
  struct Case {
    const char* from;
    const char* to;
    uint16_t expected;
  } cases[] = {
      {"C:\\NONE.TXT", "C:\\X.TXT", dos::ERR_FILE_NOT_FOUND},
      {"C:\\ONE.TXT", "C:\\TWO.TXT", dos::ERR_ACCESS_DENIED},
      {"C:\\ONE.TXT", "D:\\ONE.TXT", dos::ERR_NOT_SAME_DEVICE},
      {"C:\\ONE.TXT", "C:\\NODIR\\ONE.TXT", dos::ERR_PATH_NOT_FOUND},
      {"C:\\ONE.TXT", "C:\\DIR\\MOVED.TXT", dos::OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::rename(c.from, c.to), c.expected) << c.from << " " << c.to;
  // The new name is stored in the capitals it was given in, inside the host's lower-case
  // directory.
  EXPECT_EQ(t.read("c/dir/MOVED.TXT"), "1");
  EXPECT_EQ(dos::remove("C:\\NONE.TXT"), dos::ERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos::remove("C:\\DIR"), dos::ERR_ACCESS_DENIED);
  EXPECT_EQ(dos::remove_dir("C:\\DIR"), dos::ERR_ACCESS_DENIED) << "not empty";
  EXPECT_EQ(dos::make_dir("C:\\DIR"), dos::ERR_ACCESS_DENIED) << "exists";
  EXPECT_EQ(dos::make_dir("C:\\NO\\NEW"), dos::ERR_PATH_NOT_FOUND);
  ASSERT_EQ(dos::change_dir("C:\\DIR"), dos::OK);
  // The directory is both current and not empty; being current decides the error.
  EXPECT_EQ(dos::remove_dir("C:\\DIR"), dos::ERR_REMOVE_CURRENT_DIR);
}

TEST(DosFiles, TextTranslation) {
  HostTree t;
  t.map();
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
  // "af" of "after" would become part of it.
  t.file("c/dos.txt", std::string("one\r\ntwo\rthree\r\n\x1A"
                                  "after"));
  int h = -1;
  ASSERT_EQ(dos::open("C:\\DOS.TXT", dos::OPEN_READ | dos::OPEN_TEXT, &h), dos::OK);
  char buf[64] = {};
  size_t n = 0;
  ASSERT_EQ(dos::read(h, buf, 5, &n), dos::OK);  // the CR LF pair straddles the first read
  std::string got(buf, n);
  ASSERT_EQ(dos::read(h, buf, sizeof buf, &n), dos::OK);
  got.append(buf, n);
  // Only a CR directly before an LF is dropped; the lone CR stays, and nothing from the Ctrl-Z on
  // is delivered.
  EXPECT_EQ(got, "one\ntwo\rthree\n");
  ASSERT_EQ(dos::read(h, buf, sizeof buf, &n), dos::OK);
  EXPECT_EQ(n, 0u) << "Ctrl-Z ends the file for every later read";
  dos::close(h);

  ASSERT_EQ(dos::create_text("C:\\OUT.TXT", &h), dos::OK);
  ASSERT_EQ(dos::write(h, "a\nb\n", 4, &n), dos::OK);
  // The count is of the caller's bytes, 4, not of the 6 that reach the file once each LF has
  // gained its CR. A caller comparing the count with its request must not see a difference.
  EXPECT_EQ(n, 4u);
  dos::close(h);
  EXPECT_EQ(t.read("c/OUT.TXT"), "a\r\nb\r\n");
  EXPECT_EQ(dos::close(h), dos::ERR_INVALID_HANDLE);
}

TEST(DosDrives, CurrentDirectoryPerDriveAndHostDirectoryInStep) {
  HostTree t;
  t.map("c", "d");
  t.dir("c/logs/net");
  t.dir("d/bbs");
  ASSERT_EQ(dos::change_dir("C:\\logs\\NET"), dos::OK);
  ASSERT_EQ(dos::change_dir("D:\\BBS"), dos::OK);
  std::string dir;
  // Here 0 means the current drive and the letters count from 1, so 4 is D. The calls to set_drive
  // and get_drive count from 0, where D is 3.
  ASSERT_EQ(dos::get_current_dir(0, &dir), dos::OK);
  EXPECT_EQ(dir, "LOGS\\NET");
  ASSERT_EQ(dos::get_current_dir(4, &dir), dos::OK);
  EXPECT_EQ(dir, "BBS");
  char cwd[4096];
  // Changing the directory of D did not move the process, because C is still the current drive.
  // The host's working directory follows only the current drive, and moves when set_drive switches
  // to D.
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), t.path("c/logs/net"));
  ASSERT_EQ(dos::set_drive(3), dos::OK);
  EXPECT_EQ(dos::get_drive(), 3);
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), t.path("d/bbs"));
  EXPECT_EQ(dos::set_drive(10), dos::ERR_INVALID_DRIVE);
  EXPECT_EQ(dos::change_dir("..\\.."), dos::OK) << "'..' stops at the root";
  ASSERT_EQ(dos::get_current_dir(0, &dir), dos::OK);
  // The result has neither the drive nor a leading backslash, so the root is an empty string.
  EXPECT_EQ(dir, "");
  uint64_t free_bytes = 0;
  EXPECT_EQ(dos::free_space(0, &free_bytes), dos::OK);
  EXPECT_GT(free_bytes, 0u);
  EXPECT_EQ(dos::free_space(20, &free_bytes), dos::ERR_INVALID_DRIVE);
}

// The tests set -1 before a call to mean that the hook has not been told of any drive.
int g_critical_drive = -1;
void record_critical(int drive) { g_critical_drive = drive; }

TEST(DosDrives, MissingDriveRootRaisesTheCriticalErrorHook) {
  HostTree t;
  t.map("c", "d");
  dos::set_critical_error_handler(record_critical);
  // The root vanishes after the drive was mapped, like a disk taken out of its drive.
  std::filesystem::remove_all(t.path("d"));
  g_critical_drive = -1;
  int h = -1;
  EXPECT_EQ(dos::open("D:\\X.TXT", dos::OPEN_READ, &h), dos::ERR_FAIL_ON_INT24);
  // The hook receives the drive counted from 0, so D is 3.
  EXPECT_EQ(g_critical_drive, 3);
  g_critical_drive = -1;
  dos::FindRecord rec;
  EXPECT_EQ(dos::find_first("D:\\*.*", 0x10, &rec), dos::ERR_FAIL_ON_INT24);
  EXPECT_EQ(g_critical_drive, 3);
  g_critical_drive = -1;
  // C is empty but present. The search fails in the ordinary way and the hook stays silent, so an
  // empty drive is not mistaken for a missing one.
  EXPECT_EQ(dos::find_first("C:\\*.*", 0x10, &rec), dos::ERR_NO_MORE_FILES);
  EXPECT_EQ(g_critical_drive, -1);
  dos::set_critical_error_handler(nullptr);
}

TEST(DosDrives, DriveMapValues) {
  HostTree t;
  t.dir("a");
  // One closing semicolon is allowed, but an entry needs a letter, an equals sign and an existing
  // directory, and a letter may be given once only.
  struct Case {
    std::string spec;
    bool ok;
  } cases[] = {
      {"C=" + t.path("a"), true},
      {"C=" + t.path("a") + ";", true},
      {"c=" + t.path("a") + ";D=" + t.path("a"), true},
      {"C" + t.path("a"), false},
      {"1=" + t.path("a"), false},
      {"C=", false},
      {"C=" + t.path("missing"), false},
      {"C=" + t.path("a") + ";C=" + t.path("a"), false},
      {";", false},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(dos::drives_init_for_test(c.spec, &error), c.ok) << c.spec;
    // The message is filled exactly when the map is refused, so callers may show it without
    // further checks.
    EXPECT_EQ(error.empty(), c.ok) << c.spec << ": " << error;
  }
}

TEST(DosHostPaths, BothDirections) {
  HostTree t;
  t.map();
  t.file("c/Mixed Case/file.txt");
  std::string dos_path, host;
  ASSERT_TRUE(dos::from_host_path(t.path("c/Mixed Case/file.txt"), &dos_path));
  // The space is dropped before the stem is cut: MIXEDCASE keeps six letters and takes ~1.
  EXPECT_EQ(dos_path, "C:\\MIXEDC~1\\FILE.TXT");
  ASSERT_TRUE(dos::from_host_path(t.path("c"), &dos_path));
  EXPECT_EQ(dos_path, "C:\\");
  EXPECT_FALSE(dos::from_host_path("/nowhere/else", &dos_path));
  ASSERT_EQ(dos::to_host_path("C:\\MIXEDC~1\\FILE.TXT", &host), dos::OK);
  EXPECT_EQ(host, t.path("c/Mixed Case/file.txt"));
  // The last name need not exist. The directory part is still resolved to its real host name,
  // which lets the result serve for creating a file.
  ASSERT_EQ(dos::to_host_path("C:\\MIXEDC~1\\NEW.TXT", &host), dos::OK);
  EXPECT_EQ(host, t.path("c/Mixed Case/NEW.TXT"));
}

// Puts the variables back when the test ends: later tests of the same run
// must not find a TMP that names a removed directory.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& n : names_) {
      const char* v = std::getenv(n.c_str());
      // The text is copied, since the pointer getenv returns may not survive a later setenv. An
      // empty optional keeps "not set" apart from "set to nothing".
      values_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (values_[i])
        setenv(names_[i].c_str(), values_[i]->c_str(), 1);
      else
        unsetenv(names_[i].c_str());
    }
  }

 private:
  std::vector<std::string> names_;
  // Runs parallel to names_: the same index in both belongs to one variable.
  std::vector<std::optional<std::string>> values_;
};

TEST(DosEnvironment, PathTmpAndComspecInDosForm) {
  SavedEnvironment saved({"PATH", "TMP", "COMSPEC", "TOVA_PLAIN"});
  HostTree t;
  t.map();
  t.dir("c/bin");
  t.dir("c/tmp");
  // The middle entry lies in no mapped drive and has no DOS form, so it vanishes from the list.
  // The other two are joined by semicolons instead of the host's colons.
  setenv("PATH", (t.path("c/bin") + ":/outside/tree:" + t.path("c")).c_str(), 1);
  setenv("TMP", t.path("c/tmp").c_str(), 1);
  setenv("COMSPEC", t.path("c/bin").c_str(), 1);
  // The value looks like a host path but must come back untouched: not every variable is
  // translated.
  setenv("TOVA_PLAIN", "/as/is", 1);
  EXPECT_EQ(dos::getenv("PATH").value_or("?"), "C:\\BIN;C:\\");
  EXPECT_EQ(dos::getenv("TMP").value_or("?"), "C:\\TMP");
  EXPECT_EQ(dos::getenv("COMSPEC").value_or("?"), "C:\\BIN");
  EXPECT_EQ(dos::getenv("TOVA_PLAIN").value_or("?"), "/as/is");
  EXPECT_FALSE(dos::getenv("TOVA_UNSET_VARIABLE").has_value());
}

// Within one look a directory is resolved once for the names searched in it.
TEST(DosKeptNames, NamesSearchedOneByOneInOneLookFindWhatSearchesOutsideIt) {
  HostTree t;
  t.map();
  t.file("c/arc/t00/P0001.TXT", "one");
  t.file("c/arc/t00/p0002.txt", "lower case on the host");
  t.file("c/arc/t00/P0003.TXT", "three");
  t.dir("c/arc/t00/SUBDIR");
  // The link names its target relative to its own directory. A search follows it, so the size
  // reported is the 5 bytes of "three".
  symlink("P0003.TXT", t.path("c/arc/t00/LINKED.TXT").c_str());
  t.file("c/arc/t01/P0001.TXT", "in the other directory");
  const char* paths[] = {"C:\\ARC\\T00\\P0001.TXT",  "C:\\ARC\\T00\\P0002.TXT",
                         "C:\\ARC\\T00\\NOPE.TXT",   "C:\\ARC\\T00\\SUBDIR",
                         "C:\\ARC\\T00\\LINKED.TXT", "C:\\ARC\\T01\\P0001.TXT",
                         "C:\\ARC\\T00\\P0003.TXT",  "C:\\ARC\\NONE\\P0001.TXT"};
  // Turns each search into one string, either name and size or the error number, so whole rounds
  // can be compared. Mask 0x21 leaves directories out, which is why SUBDIR ends as "no more files"
  // although it exists.
  auto search_all = [&] {
    std::vector<std::string> out;
    for (const char* path : paths) {
      dos::FindRecord rec;
      uint16_t e = dos::find_first(path, 0x21, &rec);
      out.push_back(e == dos::OK ? std::string(rec.name) + " " + std::to_string(rec.size)
                                 : "error " + std::to_string(e));
    }
    return out;
  };
  // This round has to run before the look begins, as it is the reference for the rounds inside it.
  const std::vector<std::string> outside = search_all();
  EXPECT_THAT(
      outside,
      ElementsAre("P0001.TXT 3", "P0002.TXT 22", "error " + std::to_string(dos::ERR_NO_MORE_FILES),
                  "error " + std::to_string(dos::ERR_NO_MORE_FILES), "LINKED.TXT 5", "P0001.TXT 22",
                  "P0003.TXT 5", "error " + std::to_string(dos::ERR_PATH_NOT_FOUND)));
  dos::OneLook look;
  EXPECT_EQ(search_all(), outside) << "the first look";
  EXPECT_EQ(search_all(), outside) << "the directories held from the first look";
}

// Names kept from a directory never hide what is added to it afterwards,
// even at once (within the step of the file system's clock), whether they
// were read for a lookup, a listing, or ahead of a search along PATH.
TEST(DosKeptNames, WhatIsAddedRightAfterAReadIsFound) {
  SavedEnvironment saved({"PATH"});
  HostTree t;
  t.map();
  t.dir("c/bin");
  t.file("c/bin/other", "");
  setenv("PATH", t.path("c/bin").c_str(), 1);
  int reports = 0;
  // The handler is a lambda without captures and so cannot reach a local variable; the static
  // pointer leads it to the counter.
  static int* counter = nullptr;
  counter = &reports;
  dos::set_critical_error_handler([](int) { ++*counter; });
  struct Case {
    const char* how;
    const char* name;  // lower case: only the directory's names can find it
  };
  // Each way of reading gets a file name of its own, so a file added in an earlier round cannot
  // make a later one pass.
  for (Case c : {Case{"lookup", "tool1.exe"}, Case{"listing", "tool2.exe"},
                 Case{"read ahead", "tool3.exe"}, Case{"one look", "tool4.exe"}}) {
    SCOPED_TRACE(c.how);
    uint8_t attributes = 0;
    std::string how = c.how;
    if (how == "lookup") {
      // Asking for the absent file first makes the layer read the directory, and any names it
      // keeps from then on lack the new one.
      EXPECT_EQ(dos::get_attributes("C:\\BIN\\TOOL1.EXE", &attributes), dos::ERR_FILE_NOT_FOUND);
    } else if (how == "listing") {
      dos::FindRecord record{};
      EXPECT_EQ(dos::find_first("C:\\BIN\\*.*", 0, &record), dos::OK);
    } else if (how == "read ahead") {
      dos::read_ahead();
    } else {
      // A search that has looked at the directory once, and ended.
      dos::OneLook look;
      EXPECT_EQ(dos::get_attributes("C:\\BIN\\TOOL4.EXE", &attributes), dos::ERR_FILE_NOT_FOUND);
      EXPECT_EQ(dos::get_attributes("C:\\BIN\\OTHER", &attributes), dos::OK);
    }
    t.file(std::string("c/bin/") + c.name, "");
    std::string dos_name = std::string("C:\\BIN\\") + c.name;
    // The name exists on the host in lower case only, so the capitals cannot be opened directly
    // and must be matched against the directory's names. The inner cast is needed because toupper
    // is undefined for negative values.
    for (char& ch : dos_name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(dos::get_attributes(dos_name.c_str(), &attributes), dos::OK);
  }
  EXPECT_EQ(reports, 0);
  dos::set_critical_error_handler(nullptr);
}

}  // namespace

namespace {

TEST(DosBadInput, LongPathsAndEscapesStayInsideTheDrive) {
  HostTree t;
  t.map();
  t.file("outside.txt", "secret");  // beside drive C's directory, not inside it
  int h = -1;
  // The ".." at the root stays there, so this asks for C:\OUTSIDE.TXT, which does not exist; the
  // file beside the drive is never reached.
  EXPECT_EQ(dos::open("C:\\..\\OUTSIDE.TXT", dos::OPEN_READ, &h), dos::ERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos::create("C:\\..\\..\\ESCAPE.TXT", 0, &h), dos::OK);
  dos::close(h);
  EXPECT_TRUE(t.exists("c/ESCAPE.TXT")) << "'..' above the root stays at the root";
  std::string long_path = "C:\\" + std::string(200, 'A');
  // A path this long is refused as a whole, not cut to eight characters as a slightly long name is
  // when created.
  EXPECT_EQ(dos::open(long_path.c_str(), dos::OPEN_READ, &h), dos::ERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos::change_dir(long_path.c_str()), dos::ERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos::open(nullptr, dos::OPEN_READ, &h), dos::ERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos::open("C:\\...", dos::OPEN_READ, &h), dos::ERR_PATH_NOT_FOUND);
  // 3 is not one of the access modes, and it is refused even though the file exists.
  EXPECT_EQ(dos::open("C:\\ESCAPE.TXT", 3, &h), dos::ERR_INVALID_ACCESS);
  // Starts at a value other than 0 to prove that a failed read sets the count, so a caller who
  // only looks at the count does not use stale bytes.
  size_t done = 7;
  char buf[4];
  EXPECT_EQ(dos::read(99, buf, sizeof buf, &done), dos::ERR_INVALID_HANDLE);
  EXPECT_EQ(done, 0u);
}

}  // namespace

namespace {

TEST(DosNames, LookupBeforeAndAfterAListingAgree) {
  HostTree t;
  t.map();
  t.file("c/readme.txt", "lower");
  t.file("c/ReadMe.txt", "mixed");  // first in byte order: keeps README.TXT
  // A file that will not open gives "(none)", which differs from any content used here and keeps a
  // failed open distinct from a wrong file.
  auto content = [](const char* path) {
    int h = -1;
    if (dos::open(path, dos::OPEN_READ, &h) != dos::OK) return std::string("(none)");
    char buf[16] = {};
    size_t n = 0;
    dos::read(h, buf, sizeof buf - 1, &n);
    dos::close(h);
    return std::string(buf, n);
  };
  // This lookup must stay ahead of the first listing: it shows that a single name is settled by
  // the same rule as the full list, not merely by whichever file matches first.
  EXPECT_EQ(content("C:\\README.TXT"), "mixed");  // no listing of C:\ yet
  EXPECT_THAT(names("C:\\*.*", 0x27), ElementsAre("README.TXT", "README~1.TXT"));
  EXPECT_EQ(content("C:\\README.TXT"), "mixed");  // through the listing
  EXPECT_EQ(content("C:\\README~1.TXT"), "lower");
}

}  // namespace

namespace {

int g_long_work_told = 0;
void count_long_work() { ++g_long_work_told; }

// Whoever shows the output hears of long work all through it, not only as
// it begins: at every record of a listing and every read or write.
TEST(DosLongWork, TheHookHearsOfEveryStepOfLongWork) {
  HostTree t;
  t.map();
  for (int i = 0; i < 200; ++i) t.file("c/big/log" + std::to_string(i) + ".txt", "x");
  // 64 blocks of 16 bytes, to match the reads of 16 below.
  t.file("c/big/data.bin", std::string(64 * 16, 'd'));
  dos::LongWorkHook before = dos::set_long_work_hook(count_long_work);
  struct Case {
    const char* work;
    int steps;
    // A plain function pointer, so the lambdas capture nothing. Each returns the steps it
    // completed, or -1 when it could not begin, which then fails the comparison with steps.
    int (*run)();  // the steps it took
  } cases[] = {
      {"a listing of 200 names", 200,
       [] {
         dos::FindRecord rec;
         int records = 0;
         // The pattern leaves out DATA.BIN, so exactly the 200 log files are counted.
         for (uint16_t e = dos::find_first("C:\\BIG\\LOG*.TXT", 0, &rec); e == dos::OK;
              e = dos::find_next(&rec))
           ++records;
         return records;
       }},
      {"a file read in 64 reads", 64,
       [] {
         int h = -1, reads = 0;
         if (dos::open("C:\\BIG\\DATA.BIN", dos::OPEN_READ, &h) != dos::OK) return -1;
         char buf[16];
         size_t n = 0;
         while (dos::read(h, buf, sizeof buf, &n) == dos::OK && n > 0) ++reads;
         dos::close(h);
         return reads;
       }},
      {"a file written in 64 writes", 64,
       [] {
         int h = -1, writes = 0;
         if (dos::create("C:\\BIG\\OUT.BIN", 0, &h) != dos::OK) return -1;
         size_t n = 0;
         for (int i = 0; i < 64; ++i)
           if (dos::write(h, "0123456789abcdef", 16, &n) == dos::OK && n == 16) ++writes;
         dos::close(h);
         return writes;
       }},
      {"a change of directory", 1, [] { return dos::change_dir("C:\\BIG") == dos::OK ? 1 : -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.work);
    g_long_work_told = 0;
    ASSERT_EQ(c.run(), c.steps);
    // At least one call a step is required; more are allowed, since opening, closing or resolving
    // the path may call the hook too.
    EXPECT_GE(g_long_work_told, c.steps);
  }
  // Setting a hook returns the one it replaces, which also proves that none of the work above had
  // swapped it.
  EXPECT_EQ(dos::set_long_work_hook(before), &count_long_work);
  g_long_work_told = 0;
  std::string host;
  EXPECT_EQ(dos::to_host_path("C:\\BIG\\DATA.BIN", &host), dos::OK);
  EXPECT_EQ(g_long_work_told, 0) << "a hook put back no longer hears";
}

// The screen's catch-up listens from the start, so that a long directory
// read keeps the terminal's output flowing.
TEST(DosLongWork, TheScreenListensForLongWork) {
  // The current hook can be seen only by replacing it, so it is put back at once, before the
  // check, and stays in place even if that fails.
  dos::LongWorkHook installed = dos::set_long_work_hook(nullptr);
  dos::set_long_work_hook(installed);
  EXPECT_EQ(installed, &vram::catch_up);
}

}  // namespace
