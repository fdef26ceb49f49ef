// tova --new over small archives of each kind of section: what it writes is
// read back by the configuration reader, the MENU reader and the list loader
// as the shell reads them at start, with the marks the builders give; it
// never writes over a file that is there, and leaves nothing half-written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/startup/config.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "shell/list_file.h"
#include "shell/list_messages.h"
#include "shell/list_model.h"
#include "shell/list_select.h"
#include "shell/new_archive.h"
#include "support/process_runner.h"
#include "support/program_state.h"
#include "support/temp_tree.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;  // path, UTF-8 text

// A forum's board lists: the heading, boards 1 and 10, and a patio.
const std::string FCOOK_BOARDS =
    "【料理フォーラム　会議室一覧】　　　　 94/06/15 現在\r\n"
    "\r\n"
    " 1 WASHOKU ( 128)   06/15   和食の部屋\r\n"
    "10 SHITSU  (   3)   05/30   質問コーナー\r\n";
const std::string FCOOK_PATIOS =
    "【料理フォーラム　パティオ一覧】\r\n"
    "   1  0040  (0035)  06/15   パン焼き同好会\r\n";
const std::string NOVEL_TITLES =
    "第１話　旅立ち\tEP01.TXT\r\n"
    "第２話　風の谷\tEP02.TXT\r\n";

std::string tova() { return std::string(TOVA_BUILD_DIR) + "/tova"; }

class NewArchiveTest : public ProgramStateTest {
 protected:
  std::string home() const { return tree.path("home"); }
  std::string arc() const { return tree.path("home/arc"); }

  void archive(const Files& files) const {
    tree.dir("home/arc");
    for (const auto& [path, text] : files) {
      if (path.back() == '/')
        tree.dir("home/arc/" + path);
      else
        tree.file("home/arc/" + path, sjis::from_utf8(text));
    }
  }

  // The generator as a user runs it: from the home directory, with the
  // drive map of an unset TOVA_DRIVES unless one is given.
  ProcessResult generate(const std::vector<std::string>& args, const std::string& drives = "") {
    std::vector<std::string> argv = {tova(), "--new"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.cwd = home();
    options.set_env = {{"HOME", home()}, {"LANG", "C.UTF-8"}};
    if (drives.empty())
      options.unset_env = {"TOVA_DRIVES"};
    else
      options.set_env.push_back({"TOVA_DRIVES", drives});
    return run_process(argv, options);
  }

  // The files of a directory of the tree, relative to it.
  std::vector<std::string> listing(const std::string& relative) const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(tree.path(relative)))
      out.push_back(e.path().string().substr(tree.path(relative).size() + 1));
    std::sort(out.begin(), out.end());
    return out;
  }

  // What the shell reads at start under the drive map `drives`: the
  // configuration at cfg (a DOS path), its one MENU list put into force and
  // loaded with every section built.
  struct ReadBack {
    MenuEntry menu;
    std::string list_dir;
    bool list_flag = false;
    std::vector<std::string> sections;  // "K PATH TITLE" in UTF-8; "-" for a rule
    std::vector<std::string> marks;     // per section: view 0, a forum's view 1 after '/'
  };
  static void read_back(const std::string& drives, const std::string& cfg, ReadBack* out) {
    // The list directory becomes the working directory; an archive of an
    // earlier case may be gone.
    fs::current_path("/");
    std::string error;
    ASSERT_TRUE(dos::drives_init(drives.c_str(), &error)) << error;
    std::strcpy(shared_state().cfg_path, cfg.c_str());
    ASSERT_EQ(read_config(), 0);
    ASSERT_EQ(work_buffers_allocate(), 0);
    work_buffers_clear();
    clear_lists();
    MenuEntry entries[MENU_MAX];
    ASSERT_EQ(read_menu_entries(entries, MENU_MAX), 1);
    out->menu = entries[0];
    ASSERT_EQ(select_list(0), 0);
    shared_state().check_interval_ms = 0;
    ASSERT_EQ(load_list(), 0);
    EXPECT_EQ(list_message_log().errors, 0) << list_message_log().last_error;
    out->list_dir = shared_state().list_dir;
    out->list_flag = list_flag();
    for (int s = 0; s < section_count(); ++s) {
      const SectionRec& sec = list_sections()[s];
      if (sec.kind == SECT_RULE) {
        out->sections.push_back("-");
        out->marks.push_back("");
        continue;
      }
      const char letters[] = "?NDTF";
      out->sections.push_back(std::string(1, letters[sec.kind]) + " " + sjis::to_utf8(sec.path) +
                              " " + sjis::to_utf8(sec.title));
      std::string marks;
      for (int v = 0; v < (sec.kind == SECT_FORUM ? 2 : 1); ++v) {
        if (v == 1) marks += '/';
        for (int j = 0; j < sec.view_count(v); ++j) {
          const ItemRec& item = list_items()[sec.view_first(v) + j];
          if (j > 0) marks += ' ';
          std::string m;
          if (has_flag(item, ITEM_PRESENT)) m += 'P';
          if (has_flag(item, ITEM_ALT)) m += 'A';
          marks += m.empty() ? "." : m;
        }
      }
      out->marks.push_back(marks);
    }
  }

  void TearDown() override { fs::current_path("/"); }

  TempTree tree{"tova-new"};
};

struct KindCase {
  const char* label;
  Files files;
  std::vector<std::string> sections;
  std::vector<std::string> marks;
  bool list_flag;
  const char* warning;  // nullptr: none
};

TEST_F(NewArchiveTest, EveryKindOfSectionReadsBackAsTheShellReadsIt) {
  const KindCase cases[] = {
      {"a forum with its logs beside its board files",
       {{"FCOOK_", FCOOK_BOARDS},
        {"FCOOK#", FCOOK_PATIOS},
        {"FCOOK~B", "banner log"},
        {"FCOOK_1", "board 1"},
        {"FCOOK%A", "board 10, third family"},
        {"FCOOK#1", "patio 1"}},
       {"F FCOOK 料理フォーラム"},
       {"P P A/P"},
       false,
       nullptr},
      {"a forum with its logs in the directory of its name, in small letters",
       {{"fpc_", " 1 GENERAL (  10)   06/15   雑談\r\n 2 HARD    (  20)   06/14   ハード\r\n"},
        {"fpc/fpc_2", "board 2"}},
       {"F FPC fpc"},
       {". . P/"},
       true,
       nullptr},
      {"a titled collection",
       {{"NOVEL_", NOVEL_TITLES}, {"NOVEL/EP01.TXT", "episode 1"}},
       {"T NOVEL NOVEL"},
       {"P ."},
       false,
       nullptr},
      {"a directory that holds only logs",
       {{"A.LOG", "a"}, {"B.LOG", "b"}},
       {"D . arc"},
       {"P P P P"},  // the directory's own files, TOVA.CFG and LOGS.LST with them
       false,
       nullptr},
      {"single files beside directories of logs, with names that are no 8.3 names",
       {{"README.TXT", "read me"},
        {"notes; old.txt", "notes"},
        {"MAIL/M1.TXT", "mail"},
        {"日本語のログ/B.LOG", "log"}},
       {"N NOTESO~1.TXT notes； old.txt", "N README.TXT README.TXT", "-", "D MAIL MAIL",
        "D 日本語~1 日本語のログ"},
       {"P", "P", "", "P", "P"},
       false,
       nullptr},
      {"everything at once, in the order files, forums, collections, directories",
       {{"README.TXT", "read me"},
        {"FCOOK_", FCOOK_BOARDS},
        {"FCOOK_1", "board 1"},
        {"NOVEL_", NOVEL_TITLES},
        {"NOVEL/EP02.TXT", "episode 2"},
        {"OLDLOGS/1995.LOG", "old"},
        {"MAIL/M1.TXT", "mail"}},
       {"N README.TXT README.TXT", "-", "F FCOOK 料理フォーラム", "-", "T NOVEL NOVEL", "-",
        "D MAIL MAIL", "D OLDLOGS OLDLOGS"},
       {"P", "", ". P ./", "", ". P", "", "P", "P"},
       false,
       nullptr},
      {"sections below a directory: a forum, a file beside it, a directory in a directory",
       {{"NIFTY/FCOOK_", FCOOK_BOARDS},
        {"NIFTY/FCOOK_A", "board 10"},
        {"NIFTY/INFO.TXT", "info"},
        {"MAIL/M0.TXT", "mail"},
        {"MAIL/2023/M1.TXT", "old mail"}},
       {"N NIFTY\\INFO.TXT INFO.TXT", "-", "F NIFTY\\FCOOK 料理フォーラム", "-", "D MAIL MAIL",
        "D MAIL\\2023 2023"},
       {"P", "", ". . P/", "", "P", "P"},
       false,
       nullptr},
      {"forums that keep their logs in both places: the list takes the more common one",
       {{"FA_", " 1 BOARD   (   1)   06/15   A\r\n"},
        {"FA_1", "beside"},
        {"FB_", " 1 BOARD   (   1)   06/15   B\r\n"},
        {"FB/FB_1", "inside"},
        {"FC_", " 1 BOARD   (   1)   06/15   C\r\n"},
        {"FC/FC_1", "inside"}},
       {"F FA FA", "F FB FB", "F FC FC"},
       {". ./", ". P/", ". P/"},
       true,
       "has logs beside its board files"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.label);
    reset_program_state();
    fs::remove_all(arc());
    archive(c.files);
    ProcessResult r = generate({"Logs", arc()});
    ASSERT_EQ(r.exit_code, NEW_ARCHIVE_OK) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Browse it with:\n  cd " + arc() + " && tovarun tova\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("export")));  // the drive map in force has the archive
    if (c.warning)
      EXPECT_THAT(r.err, HasSubstr(c.warning));
    else
      EXPECT_EQ(r.err, "");
    ASSERT_TRUE(tree.exists("home/arc/LOGS.LST"));

    ReadBack back;
    read_back("C=" + home() + ";Z=/", "C:\\ARC\\TOVA.CFG", &back);
    EXPECT_STREQ(back.menu.title, "Logs");
    EXPECT_STREQ(back.menu.file, "LOGS.LST");
    EXPECT_STREQ(back.menu.directory, "C:\\ARC");
    EXPECT_EQ(back.list_dir, "C:\\ARC");
    EXPECT_EQ(back.list_flag, c.list_flag);
    EXPECT_EQ(back.sections, c.sections);
    EXPECT_EQ(back.marks, c.marks);
    EXPECT_GE(settings().smax, static_cast<int>(c.sections.size()));
    EXPECT_GT(settings().imax, 0);
  }
}

// The files are Shift-JIS with CR LF, as the shell's own readers and the
// user's DOS-era tools expect.
TEST_F(NewArchiveTest, WritesShiftJisWithCrLf) {
  archive({{"FCOOK_", FCOOK_BOARDS}, {"FCOOK_1", "board 1"}, {"README.TXT", "x"}});
  ProcessResult r = generate({"ログ", arc()});
  ASSERT_EQ(r.exit_code, NEW_ARCHIVE_OK) << r.err;
  std::string list = tree.read("home/arc/ログ.LST");
  EXPECT_EQ(list, sjis::from_utf8("README.TXT\tREADME.TXT\tN\r\n" + std::string(40, '-') +
                                  "\r\nFCOOK\t料理フォーラム\tF\r\n"));
  std::string cfg = tree.read("home/arc/TOVA.CFG");
  EXPECT_THAT(cfg, HasSubstr(sjis::from_utf8("\r\nMENU=ログ\tログ.LST\tC:\\ARC\tN\r\n")));
  EXPECT_TRUE(sjis::is_valid(cfg));
  EXPECT_EQ(cfg.find("\n"), cfg.find("\r\n") + 1);
  for (size_t i = cfg.find('\n'); i != std::string::npos; i = cfg.find('\n', i + 1))
    EXPECT_EQ(cfg[i - 1], '\r') << i;
}

// An archive whose DOS form has an alias (a name that is not 8.3) gets a
// drive of its own, and the line to export is one that works.
TEST_F(NewArchiveTest, AnArchiveWithoutADosNameGetsADriveOfItsOwn) {
  tree.file("home/My Logs/A.LOG", "a");
  tree.file("home/My Logs/sub dir/B.LOG", "b");
  ProcessResult r = generate({"Mine", tree.path("home/My Logs")});
  ASSERT_EQ(r.exit_code, NEW_ARCHIVE_OK) << r.err;
  const std::string drives = "C=" + home() + ";Z=/;D=" + tree.path("home/My Logs");
  EXPECT_THAT(r.out, HasSubstr("\n  export TOVA_DRIVES='" + drives + "'\n"));
  EXPECT_THAT(r.out, HasSubstr("cd '" + tree.path("home/My Logs") + "' && tovarun tova"));
  ReadBack back;
  read_back(drives, "D:\\TOVA.CFG", &back);
  EXPECT_STREQ(back.menu.directory, "D:\\");
  EXPECT_EQ(back.sections, (std::vector<std::string>{"N A.LOG A.LOG", "-", "D SUBDIR~1 sub dir"}));
  EXPECT_EQ(back.marks, (std::vector<std::string>{"P", "", "P"}));
  EXPECT_THAT(tree.read("home/My Logs/TOVA.CFG"), HasSubstr("TOVA_DRIVES='" + drives + "'"));
}

// An archive that is a drive of TOVA_DRIVES already is that drive's root,
// and the map stays as it is.
TEST_F(NewArchiveTest, AnArchiveThatIsADriveKeepsIt) {
  archive({{"A.LOG", "a"}});
  const std::string drives = "L=" + arc() + ";C=" + home() + ";Z=/";
  ProcessResult r = generate({"Logs", arc()}, drives);
  ASSERT_EQ(r.exit_code, NEW_ARCHIVE_OK) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("export")));
  ReadBack back;
  read_back(drives, "L:\\TOVA.CFG", &back);
  EXPECT_EQ(back.list_dir, "L:\\");
  EXPECT_EQ(back.sections, (std::vector<std::string>{"D . arc"}));
}

TEST_F(NewArchiveTest, NeverWritesOverAConfigurationOrListFile) {
  const struct {
    const char* label;
    const char* there;  // the host name of the file that is there
  } cases[] = {
      {"TOVA.CFG", "TOVA.CFG"},
      {"tova.cfg in small letters", "tova.cfg"},
      {"the list file", "LOGS.LST"},
      {"the list file in small letters", "logs.lst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(arc());
    archive({{"README.TXT", "x"}, {"MAIL/M1.TXT", "m"}});
    tree.file(std::string("home/arc/") + c.there, "mine\n");
    std::vector<std::string> before = listing("home/arc");
    ProcessResult r = generate({"Logs", arc()});
    EXPECT_EQ(r.exit_code, NEW_ARCHIVE_FAILED);
    EXPECT_THAT(r.err, HasSubstr(arc() + "/" + c.there + " already exists; nothing was written"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(tree.read(std::string("home/arc/") + c.there), "mine\n");
    EXPECT_EQ(listing("home/arc"), before);
  }
}

TEST_F(NewArchiveTest, CommandLineMistakes) {
  archive({{"README.TXT", "x"}, {"MAIL/M1.TXT", "m"}});
  tree.dir("home/empty");
  const struct {
    const char* label;
    std::vector<std::string> args;
    int exit_code;
    const char* err;  // in standard error
  } cases[] = {
      {"no arguments", {}, NEW_ARCHIVE_USAGE, "Usage: tova --new NAME DIR"},
      {"no directory", {"Logs"}, NEW_ARCHIVE_USAGE, "Usage: tova --new NAME DIR"},
      {"one too many", {"Logs", arc(), "more"}, NEW_ARCHIVE_USAGE, "Usage: tova --new NAME DIR"},
      {"a dot in the name", {"LOG.S", arc()}, NEW_ARCHIVE_USAGE, "\"LOG.S\" cannot be"},
      {"nine letters", {"LOGSLOGSX", arc()}, NEW_ARCHIVE_USAGE, "cannot be a list file's name"},
      {"five kanji", {"会議室一覧", arc()}, NEW_ARCHIVE_USAGE, "(a kanji takes two)"},
      {"a blank", {"my logs", arc()}, NEW_ARCHIVE_USAGE, "cannot be a list file's name"},
      {"a directory that is not there",
       {"Logs", tree.path("home/nothing")},
       NEW_ARCHIVE_FAILED,
       "/home/nothing: no such directory"},
      {"a file for the directory",
       {"Logs", arc() + "/README.TXT"},
       NEW_ARCHIVE_FAILED,
       "README.TXT: not a directory"},
      {"an empty directory",
       {"Logs", tree.path("home/empty")},
       NEW_ARCHIVE_FAILED,
       "holds nothing to list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ProcessResult r = generate(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(tree.exists("home/arc/TOVA.CFG"));
    EXPECT_FALSE(tree.exists("home/empty/TOVA.CFG"));
  }
  ProcessResult help = generate({"--help"});
  EXPECT_EQ(help.exit_code, NEW_ARCHIVE_OK);
  EXPECT_THAT(help.out, HasSubstr("Usage: tova --new NAME DIR"));
  EXPECT_EQ(help.err, "");
}

// A disk that fills while the files are written: the one written first is
// taken away again, so a later run finds nothing in its way.
TEST_F(NewArchiveTest, AFullDiskLeavesNothingBehind) {
  tree.dir("home/arc");
  if (mount("tmpfs", arc().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << std::strerror(errno);
  struct Unmount {
    std::string dir;
    ~Unmount() { umount(dir.c_str()); }
  } unmount{arc()};
  archive({{"README.TXT", "x"}, {"MAIL/M1.TXT", "m"}});
  const std::string filler = arc() + "/.filler";  // hidden: the generator never sees it
  const struct {
    const char* label;
    int free_pages;
    const char* failing;  // the file whose write fails
  } cases[] = {{"no room for the list file", 0, "LOGS.LST"},
               {"room for the list file only", 1, "TOVA.CFG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    {
      std::ofstream out(filler, std::ios::binary | std::ios::trunc);
      std::string page(4096, 'f');
      while (out.write(page.data(), page.size())) {
      }
    }
    uintmax_t pages = fs::file_size(filler) / 4096;
    fs::resize_file(filler, (pages - c.free_pages) * 4096);
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(arc().c_str(), &vfs), 0);
    ASSERT_EQ(vfs.f_bavail * vfs.f_frsize, static_cast<uintmax_t>(c.free_pages) * 4096);

    ProcessResult r = generate({"Logs", arc()});
    EXPECT_EQ(r.exit_code, NEW_ARCHIVE_FAILED);
    EXPECT_THAT(r.err, HasSubstr("cannot write " + arc() + "/" + c.failing +
                                 ": the disk is full; nothing was written"));
    EXPECT_FALSE(tree.exists("home/arc/LOGS.LST"));
    EXPECT_FALSE(tree.exists("home/arc/TOVA.CFG"));
  }
  fs::remove(filler);
  ProcessResult r = generate({"Logs", arc()});
  EXPECT_EQ(r.exit_code, NEW_ARCHIVE_OK) << r.err;
}

}  // namespace
