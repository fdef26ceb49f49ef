/*
 * Copies one file at a time between C: and D: through the fixture's copy() and checks the result
 * code, the host files left behind and the boxes shown. Answers are keys queued before the call,
 * or pushed from an on_wait hook where the screen must be read while the box is up. In the results
 * checked here 0 means settled, even when an older source is passed over, 1 means the file was
 * left out, and -1 means failure. conflict_mode() outlives a call, so tests use it both to preset
 * an answer and to see that one was remembered.
 */
#include "fileops/fileops_fixture.h"

namespace {

using keyboard::headless::push_char;
using keyboard::headless::push_scan;

constexpr time_t OLD = 1700000000;  // 2023-11
constexpr time_t NEW = 1710000000;  // 2024-03

class CopyFile : public FileOpsTest {};

// One file C:\ARC\SRC\A.TXT into D:\OUT, where A.TXT may be there already.
TEST_F(CopyFile, SettlesEachConflictAsAnswered) {
  // Each value stands for a script of keys that the switch below queues before the copy starts.
  enum class Keys { None, Esc, U, O, N, SameNameThenN, NThenEsc };
  struct {
    const char* what;
    bool there;     // D:\OUT\A.TXT exists ("old")
    time_t source;  // modification time of the source
    Keys keys;
    int result;
    const char* out;      // D:\OUT\A.TXT afterwards ("" = missing)
    const char* renamed;  // D:\OUT\A.TXX afterwards ("" = missing)
    int mode;             // conflict_mode() afterwards
  } const cases[] = {
      {"no conflict", false, NEW, Keys::None, 0, "new", "", CONFLICT_ASK},
      {"ESC skips the file", true, NEW, Keys::Esc, 1, "old", "", CONFLICT_ASK},
      {"U with a newer source copies", true, NEW, Keys::U, 0, "new", "", CONFLICT_NEWER},
      {"U with an older source keeps", true, OLD, Keys::U, 0, "old", "", CONFLICT_NEWER},
      {"O overwrites", true, OLD, Keys::O, 0, "new", "", CONFLICT_OVERWRITE},
      {"N gives another name", true, NEW, Keys::N, 0, "old", "new", CONFLICT_ASK},
      {"the same name asks again", true, NEW, Keys::SameNameThenN, 0, "old", "new", CONFLICT_ASK},
      {"ESC in the name box fails", true, NEW, Keys::NThenEsc, -1, "old", "", CONFLICT_ASK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier row may have left U or O in force, and this row would then be settled without a
    // box.
    conflict_mode() = CONFLICT_ASK;
    // The rows that answer N leave this file, which would otherwise meet the new name or spoil the
    // count at the end.
    std::remove(at("d/OUT/A.TXX").c_str());
    write("c/arc/SRC/A.TXT", "new");
    // Writing the file gives it the current time, so the time has to be set afterwards.
    set_mtime("c/arc/SRC/A.TXT", c.source);
    tree_.dir("d/OUT");
    if (c.there) {
      write("d/OUT/A.TXT", "old");
      // The midpoint, 1705000000, lies 5,000,000 seconds from either source time, so NEW is
      // clearly newer than this file and OLD clearly older.
      set_mtime("d/OUT/A.TXT", (OLD + NEW) / 2);
    } else {
      std::remove(at("d/OUT/A.TXT").c_str());
    }
    g_boxes.clear();
    switch (c.keys) {
      case Keys::None:
        break;
      case Keys::Esc:
        push_scan(keys::SCAN_ESC);
        break;
      case Keys::U:
        push_char('u');
        break;
      case Keys::O:
        push_char('O');
        break;
      case Keys::SameNameThenN:
      case Keys::N:
        push_char('N');
        // The same path: a beep and the box again.
        if (c.keys == Keys::SameNameThenN) push_scan(keys::SCAN_RETURN);
        push_scan(keys::SCAN_RIGHT, keyboard::SHIFT_SHIFT);  // to the end of the path
        // Backspace takes the last T of A.TXT and the X makes it A.TXX, a name not in use there.
        push_scan(keys::SCAN_BS);
        push_char('X');
        push_scan(keys::SCAN_RETURN);
        break;
      case Keys::NThenEsc:
        push_char('N');
        push_scan(keys::SCAN_ESC);
        break;
    }
    EXPECT_EQ(copy("C:\\ARC\\SRC", "D:\\OUT", "A.TXT"), c.result);
    // A missing file counts as "", which cannot be confused with a copy, since the files written
    // here hold "new" or "old".
    EXPECT_EQ(exists("d/OUT/A.TXT") ? read("d/OUT/A.TXT") : "", c.out);
    EXPECT_EQ(exists("d/OUT/A.TXX") ? read("d/OUT/A.TXX") : "", c.renamed);
    EXPECT_EQ(conflict_mode(), c.mode);
    // The old file, the renamed copy and a fresh copy count one each: "N gives another name"
    // expects 1 + 1 + 0 = 2 names, "no conflict" 0 + 0 + 1 = 1.
    EXPECT_EQ(names("d/OUT").size(),
              (c.there ? 1u : 0u) + (*c.renamed ? 1u : 0u) + (!c.there && *c.out ? 1u : 0u))
        << "a temporary file stayed";
  }
}

TEST_F(CopyFile, TheConflictBoxShowsItsChoices) {
  write("c/arc/A.TXT", "new");
  write("d/A.TXT", "old");
  // The box is looked at when the keyboard first waits.
  static std::string shown;
  // Being static, the text would survive a repeated run of the test, and the hook would then take
  // no new screen.
  shown.clear();
  keyboard::headless::on_wait([](int32_t) {
    // The first screen is kept, but ESC goes out at each wait, so a further box cannot hang the
    // test.
    if (shown.empty()) shown = headless_screen::screen_text();
    push_scan(keys::SCAN_ESC);
  });
  EXPECT_EQ(copy("C:\\ARC", "D:\\", "A.TXT"), 1);
  for (const char* t :
       {"選択", "ファイルが存在します", "U : 日付更新", "O : 上書き", "N : 変更", "ESC"})
    EXPECT_NE(shown.find(t), std::string::npos) << t;
}

// A file deep down: its path is longer than the old 40-byte field.
TEST_F(CopyFile, TheConflictBoxNamesTheFileAndItsNewNameStartsAsTheWholePath) {
  const std::string dir = "d/DIRECTOR/ONE12345/TWO12345/THREE123/FOUR1234/FIVE1234";
  const std::string into = "D:\\DIRECTOR\\ONE12345\\TWO12345\\THREE123\\FOUR1234\\FIVE1234";
  // This comes to 62 characters: 2 for the drive, six directories of 9 with their backslashes, and
  // 6 for the file.
  const std::string path = into + "\\A.TXT";
  write("c/arc/A.TXT", "new");
  write(dir + "/A.TXT", "old");
  static std::string shown;
  shown.clear();
  // At the box's first wait: a look, then N and the end of the path made
  // A.TXX.
  keyboard::headless::on_wait([](int32_t) {
    // The keys go out once; a second round would type into whatever waits next.
    if (!shown.empty()) return;
    shown = headless_screen::screen_text();
    push_char('N');
    push_scan(keys::SCAN_RIGHT, keyboard::SHIFT_SHIFT);
    push_scan(keys::SCAN_BS);
    push_char('X');
    push_scan(keys::SCAN_RETURN);
  });
  EXPECT_EQ(copy("C:\\ARC", into.c_str(), "A.TXT"), 0);
  EXPECT_EQ(read(dir + "/A.TXX"), "new");
  EXPECT_EQ(read(dir + "/A.TXT"), "old");
  // On a row of its own, under the rows that were there.
  size_t at_path = shown.find(path);
  ASSERT_NE(at_path, std::string::npos) << shown;
  size_t row_start = shown.rfind('\n', at_path);
  size_t row_end = shown.find('\n', at_path);
  // If the path is on the first row, rfind gives npos and npos + 1 wraps to 0, the start of the
  // screen.
  std::string row = shown.substr(row_start + 1, row_end - row_start - 1);
  EXPECT_EQ(row.find("ファイルが存在します"), std::string::npos) << row;
  EXPECT_EQ(row.find("上書き"), std::string::npos) << row;
  EXPECT_LT(shown.find("ファイルが存在します"), at_path);
  EXPECT_LT(shown.find("上書き"), at_path);
}

TEST_F(CopyFile, AnAnswerForTheRestOfTheRunIsNotAskedAgain) {
  for (const char* n : {"A.TXT", "B.TXT"}) {
    write(std::string("c/arc/") + n, "new");
    write(std::string("d/") + n, "old");
  }
  // One key for two copies. If the second asked too, the fixture's ESC would end it with 1 instead
  // of 0.
  push_char('O');
  EXPECT_EQ(copy("C:\\ARC", "D:\\", "A.TXT"), 0);
  EXPECT_EQ(copy("C:\\ARC", "D:\\", "B.TXT"), 0);  // no key left: it must not ask
  EXPECT_EQ(read("d/B.TXT"), "new");
  EXPECT_EQ(conflict_mode(), CONFLICT_OVERWRITE);
}

TEST_F(CopyFile, AnEmptySourceGivesAnEmptyCopyWithItsTimeAndPermissions) {
  write("c/arc/E.TXT", "");
  // A time far in the past, so a copy merely stamped with the current time fails the check.
  set_mtime("c/arc/E.TXT", OLD);
  chmod(at("c/arc/E.TXT").c_str(), 0640);
  EXPECT_EQ(copy("C:\\ARC", "D:\\", "E.TXT"), 0);
  EXPECT_EQ(read("d/E.TXT"), "");
  EXPECT_EQ(stat_of("d/E.TXT").st_mtime, OLD);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(stat_of("d/E.TXT").st_mode & 07777, 0640u);
}

TEST_F(CopyFile, AMissingDestinationDirectoryIsMadeOnlyWhenTheAnswerIsYes) {
  struct {
    uint8_t key;
    int result;
    bool made;
  } const answers[] = {{'Y', 0, true}, {'N', 1, false}, {0x1B, 1, false}};
  write("c/arc/A.TXT", "a");
  for (const auto& a : answers) {
    SCOPED_TRACE(a.key);
    rmdir(at("d/NEW").c_str());
    std::remove(at("d/NEW/A.TXT").c_str());
    // rmdir takes an empty directory, so it follows the removal of the copy a Y row may have left.
    // Where nothing was made it fails without effect.
    rmdir(at("d/NEW").c_str());
    g_boxes.clear();
    push_char(a.key);
    EXPECT_EQ(copy("C:\\ARC", "D:\\NEW", "A.TXT"), a.result);
    EXPECT_TRUE(box_said("ディレクトリを作成しますか？"));
    EXPECT_EQ(exists("d/NEW/A.TXT"), a.made);
  }
}

TEST_F(CopyFile, ADriveThatIsNotReadyIsReportedInsteadOfOfferingADirectory) {
  write("c/arc/A.TXT", "a");
  struct {
    const char* what;
    std::function<void()> arrange;
  } const cases[] = {
      {"a stale critical error", [] { crit_error() = 3 + 2; }},
      {"a drive whose directory went",
       [this] {
         // The host directory behind D: is removed and not put back, so this row has to stay last.
         std::remove(at("d/x").c_str());
         rmdir(at("d").c_str());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    g_boxes.clear();
    push_scan(keys::SCAN_ESC);
    EXPECT_EQ(copy("C:\\ARC", "D:\\NEW", "A.TXT"), -1);
    EXPECT_TRUE(box_said("ドライブの準備ができていません"));
    EXPECT_FALSE(box_said("ディレクトリを作成しますか"));
    // Reporting the error also clears it, so it cannot be blamed on a later operation.
    EXPECT_EQ(crit_error(), 0);
    EXPECT_FALSE(exists("d/NEW"));
  }
}

TEST_F(CopyFile, TheSameFileByAnotherPathIsNeverTruncated) {
  write("c/arc/A.TXT", "keep me");
  tree_.dir("d/L");
  // A hard link gives one file two unrelated paths, so comparing paths cannot reveal it; opening
  // the destination for truncation would empty the source.
  ASSERT_EQ(link(at("c/arc/A.TXT").c_str(), at("d/L/A.TXT").c_str()), 0);
  struct {
    const char* source_dir;
    const char* destination;
  } const aliases[] = {{"C:\\ARC", "D:\\L"}, {"C:\\ARC", "c:\\arc\\."}, {"D:\\L", "C:\\ARC"}};
  // With overwriting already agreed, no conflict box stands between the copy and the file, and the
  // same-file check alone has to stop it.
  conflict_mode() = CONFLICT_OVERWRITE;
  for (const auto& a : aliases) {
    SCOPED_TRACE(a.destination);
    g_boxes.clear();
    push_scan(keys::SCAN_ESC);
    EXPECT_EQ(copy(a.source_dir, a.destination, "A.TXT"), 1);
    EXPECT_TRUE(box_said("同じファイルにはコピーできません"));
    EXPECT_EQ(read("c/arc/A.TXT"), "keep me");
  }
}

TEST_F(CopyFile, AFullDiskLeavesThePreviousCopyAndNoPartialFile) {
  write("c/arc/BIG.DAT", std::string(256 * 1024, 'x'));
  write("d/BIG.DAT", "previous");
  int r = with_file_size_limit(64 * 1024, [this] {
    // This runs in the child, so the parent's mode stays as it was.
    conflict_mode() = CONFLICT_OVERWRITE;
    int result = copy("C:\\ARC", "D:\\", "BIG.DAT");
    // The boxes are noted in the child's memory, so they are checked here. 50 marks a missing
    // message; a result of -1 travels as exit code 9 and comes back as -1.
    return box_said("ディスクがいっぱいです") ? result : 50;
  });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(read("d/BIG.DAT"), "previous");
  EXPECT_EQ(names("d"), (std::vector<std::string>{"BIG.DAT"}));
}

TEST_F(CopyFile, ALinkIsCopiedAsALink) {
  tree_.dir("outside");
  write("outside/T.TXT", "target");
  ASSERT_EQ(symlink(at("outside/T.TXT").c_str(), at("c/arc/L.TXT").c_str()), 0);
  EXPECT_EQ(copy("C:\\ARC", "D:\\", "L.TXT"), 0);
  char target[256] = {};
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  ASSERT_GT(readlink(at("d/L.TXT").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), at("outside/T.TXT"));
}

}  // namespace
