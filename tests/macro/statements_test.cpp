// The dialog and utility statements, the input statement with its history,
// and Ctrl-C ending a run.
#include <csignal>
#include <string>
#include <vector>

#include "common/macro/history.h"
#include "common/state/launcher_block.h"
#include "macro/macro_fixture.h"
#include "platform/dos.h"

namespace {

namespace headless = keyboard::headless;

using Statements = MacroTest;

// While a message waits for its key, the screen is taken and RETURN typed.
void answer_the_wait(int32_t) {
  // Both words are titles the cases below can show, so the hook answers while a box is up and lets
  // other waits pass with no key typed.
  if (headless_screen::screen_text().find("Message") == std::string::npos &&
      headless_screen::screen_text().find("確認") == std::string::npos)
    return;
  // The picture has to come before the key: once RETURN is read the box closes and its text is
  // gone from the screen.
  MacroTest::note_box(0);
  headless::push_scan(keys::SCAN_RETURN);
}

TEST_F(Statements, AMessageBoxShowsItsTitleAndTextUntilAKey) {
  // A single word is taken as the text under the default title >Message. With two words the first
  // becomes the title, and a trailing W changes neither the title nor the text looked for here.
  struct {
    const char* statement;
    const char* title;
    const char* text;
  } const cases[] = {{"処理中です", ">Message", "処理中です"},
                     {"確認 完了しました W", "確認", "完了しました"},
                     {"確認 完了しました", "確認", "完了しました"}};
  headless::on_wait(answer_the_wait);
  for (const auto& c : cases) {
    mcr({"(M", ".? " + sj(c.statement), "$A=after", ")"});
    g_boxes.clear();
    // Slot 11 is $A. Emptied for each case, it can read "after" only if this run got past the box
    // to the next line.
    variable_table()->slots[11][0] = '\0';
    ASSERT_EQ(macro::call_macro("(M", -1), 0) << c.statement;
    ASSERT_FALSE(g_boxes.empty()) << c.statement;
    EXPECT_NE(g_boxes[0].find(c.title), std::string::npos) << c.statement;
    EXPECT_NE(g_boxes[0].find(c.text), std::string::npos) << c.statement;
    // The run is over by now, so the box must have given the screen back.
    EXPECT_EQ(headless_screen::screen_text().find(c.text), std::string::npos) << "still shown";
    EXPECT_EQ(var("$A"), "after");
  }
  headless::on_wait(nullptr);
}

TEST_F(Statements, AQuestionGoesOnWithYesAndEndsTheRunOtherwise) {
  // Y lets the run go on to $A=yes and return 0. N and ESC (0x1B) both end it there with -1, which
  // leaves $A empty.
  struct {
    uint8_t key;
    int result;
  } const answers[] = {{'Y', 0}, {'N', -1}, {0x1B, -1}};
  for (const auto& a : answers) {
    mcr({"(M", ".Q " + sj("削除しますか"), "$A=yes", ")"});
    variable_table()->slots[11][0] = '\0';
    g_boxes.clear();
    // The answer is queued before the run starts, so the question finds its key waiting and needs
    // no hook to type it.
    headless::push_char(a.key);
    EXPECT_EQ(macro::call_macro("(M", -1), a.result) << a.key;
    EXPECT_EQ(var("$A"), a.result == 0 ? "yes" : "") << a.key;
    EXPECT_TRUE(box_said(">選択")) << a.key;
    EXPECT_TRUE(box_said("削除しますか")) << a.key;
  }
}

TEST_F(Statements, AMenuConsumesItsEntriesAndSetsTheValueChosen) {
  // The menu has two entries and starts on the first. Down twice stops at TWO and gives "2", Up at
  // once stays on ONE and gives "1". ESC chooses nothing and ends the run, so the line after the
  // entries is not reached.
  struct {
    std::vector<uint8_t> scans;
    int result;
    const char* a;
    const char* zero;
  } const cases[] = {
      {{keys::SCAN_DOWN, keys::SCAN_RETURN}, 0, "2", ""},
      {{keys::SCAN_UP, keys::SCAN_RETURN}, 0, "1", ""},                     // not above the first
      {{keys::SCAN_DOWN, keys::SCAN_DOWN, keys::SCAN_RETURN}, 0, "2", ""},  // nor below the last
      {{keys::SCAN_ESC}, -1, "", ""},
  };
  // The menu's movements go through the configured command keys, so the arrow scans pushed below
  // do nothing useful until Up and Down are assigned here.
  settings().command_keys[0][0] = KEY_UP;
  settings().command_keys[1][0] = KEY_DN;
  for (const auto& c : cases) {
    // The 2 after the title is the number of lines that follow as entries. The blanks in "  TWO,
    // 2" are not part of the value, which arrives as "2".
    mcr({"(M", ".S " + sj("選択") + ",2,20,$A", "ONE,1", "  TWO,  2", "$B=after", ")"});
    variable_table()->slots[11][0] = variable_table()->slots[12][0] = '\0';
    for (uint8_t scan : c.scans) headless::push_scan(scan);
    EXPECT_EQ(macro::call_macro("(M", -1), c.result);
    EXPECT_EQ(var("$A"), c.a);
    EXPECT_EQ(var("$B"), c.result == 0 ? "after" : "");
    // Entry lines look like commands to the runner. If the menu did not consume them, they would
    // be run and show up in the log.
    EXPECT_TRUE(log().empty()) << "an entry line ran as a command";
  }
}

TEST_F(Statements, WritingAppendsTextOrAVariableWithOrWithoutALineEnd) {
  // Y or y as the last field adds CR LF. $1 gives "HELLO" with a line end, the plain text gets
  // none, and the empty $0 with y then supplies just the CR LF that closes that line. A statement
  // with a file name alone creates the file empty.
  mcr({"(M", ".> C:\\LOG.TXT,$1,Y", ".> C:\\LOG.TXT,plain text", ".> C:\\LOG.TXT,$0,y",
       ".> C:\\NEW.TXT", ")"});
  tree_.file("c/LOG.TXT", "old\r\n");
  ASSERT_EQ(macro::call_macro("(M hello", -1), 0);
  EXPECT_EQ(tree_.read("c/LOG.TXT"), "old\r\nHELLO\r\nplain text\r\n");
  EXPECT_EQ(tree_.read("c/NEW.TXT"), "");
  // There is no drive Q:, so the write fails, and a failed write ends the run before $A is set.
  mcr({"(M", ".> Q:\\NO\\SUCH.TXT,x", "$A=1", ")"});
  EXPECT_EQ(macro::call_macro("(M", -1), -1);
  EXPECT_EQ(var("$A"), "");
}

TEST_F(Statements, AnExitCodeStopsTheRunOnlyWhenItMatches) {
  // The run stops when the number equals the last exit code, here 1 against 1. A missing number or
  // one that does not parse, as in x1, matches nothing and the run goes on.
  struct {
    int exit_code;
    const char* statement;
    int result;
  } const cases[] = {{1, ".B 1", -1}, {0, ".B 1", 0}, {1, ".B", 0}, {1, ".B x1", 0}};
  for (const auto& c : cases) {
    note_exit_code(c.exit_code);
    mcr({"(M", c.statement, ")"});
    EXPECT_EQ(macro::call_macro("(M", -1), c.result) << c.statement << " " << c.exit_code;
  }
}

TEST_F(Statements, QueuedKeysComeBeforeTypedOnesAndAskForARereadOfTheList) {
  // Blanks before ^C are skipped, the unknown [NOPE] is dropped without failing the statement, and
  // the backslash adds Shift to F2.
  mcr({"(M", ".K [F1],A,  ^C,[NOPE],\\[F2]", ")"});
  // Typed before the run starts, yet it must be read last: the queued keys go ahead of the
  // keyboard.
  headless::push_char('z');
  // Cleared so that the refresh flag found afterwards was set by this run.
  shared_state().view_flags = 0;
  ASSERT_EQ(macro::call_macro("(M", -1), 0);
  EXPECT_TRUE(shared_state().view_flags & VIEW_REFRESH);
  KeyCode f1 = 0, ctrl_c = 0, shift_f2 = 0;
  key_spec::parse("[F1]", &f1);
  key_spec::parse("^C", &ctrl_c);
  key_spec::parse("\\[F2]", &shift_f2);
  // The buffer is compared before the reads below, which play it back. Four keys stand between the
  // leading 0x8000 and the closing 0, with no gap where [NOPE] was.
  const le::U16* words = key_macro_buffer()->words;
  EXPECT_EQ(std::vector<uint16_t>(words, words + 6),
            (std::vector<uint16_t>{0x8000, f1, 'A', ctrl_c, shift_f2, 0}));
  // The reader drops what its filter does not take (CTRL+C here) and ends
  // the playback once with 0.
  std::vector<uint16_t> got;
  // Five reads give the three keys that pass the filter, the single 0 that ends the playback, and
  // then the z from the keyboard.
  for (int i = 0; i < 5; ++i) got.push_back(read_command_key(0x7F));
  EXPECT_EQ(got, (std::vector<uint16_t>{f1, 'A', shift_f2, 0, 'z'}));
}

TEST_F(Statements, EditorAndVariableRunTheirCommandsAndReread) {
  // The editor command gets the file name appended, so .E $1 runs "rec edit NOTES.TXT". The log
  // holds what follows rec, and the argument arrives in capitals.
  std::strcpy(settings().editor_command, "rec edit");
  mcr({"(M", ".E $1", "$A=rec held $1", ".X $A", ".R", ")"});
  shared_state().view_flags = 0;
  ASSERT_EQ(macro::call_macro("(M notes.txt", -1), 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"edit NOTES.TXT", "held NOTES.TXT"}));
  EXPECT_TRUE(shared_state().view_flags & VIEW_REFRESH);
  // .X needs a variable. A plain A is none, so the statement fails and the run ends with -1,
  // although $A still holds a command from the run before.
  mcr({"(M", ".X A", "$A=1", ")"});
  EXPECT_EQ(macro::call_macro("(M", -1), -1);
}

TEST_F(Statements, ChangingDirectoryTakesDriveAndPath) {
  tree_.dir("c/arc/SUB");
  mcr({"(M", ".# c:\\arc\\sub", ")"});
  ASSERT_EQ(macro::call_macro("(M", -1), 0);
  std::string dir;
  // Drive 0 means the current drive here, while get_drive below counts from A as 0, so its 2 is C.
  dos::get_current_dir(0, &dir);
  EXPECT_EQ(dir, "ARC\\SUB");
  mcr({"(M", ".# Q:\\ARC", ")"});  // no drive Q: the directory is tried on C
  ASSERT_EQ(macro::call_macro("(M", -1), 0);
  dos::get_current_dir(0, &dir);
  EXPECT_EQ(dir, "ARC");
  EXPECT_EQ(dos::get_drive(), 2);
}

// --- The input statement and the history --------------------------------------

std::vector<std::string> history() {
  // The lines lie at a fixed stride in one buffer, each ended by its own NUL, so an unused line
  // comes back as an empty string.
  std::vector<std::string> lines;
  for (int i = 0; i < macro::HISTORY_LINES; ++i)
    lines.push_back(history_buffer()->bytes + i * macro::HISTORY_LINE_BYTES);
  return lines;
}

TEST_F(Statements, TheHistoryKeepsTenLinesOnceEach) {
  // A line that is there already keeps its place: A, B, A stays A, B. The eleventh line, K, pushes
  // out the oldest, A. Of the three long lines the one of 63 characters fits with its NUL, and
  // those of 64 and 70 are refused.
  struct {
    std::vector<std::string> added;
    std::vector<std::string> expected;
  } const cases[] = {
      {{"A", "B", "A"}, {"A", "B", "", "", "", "", "", "", "", ""}},
      {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"},
       {"B", "C", "D", "E", "F", "G", "H", "I", "J", "K"}},
      // One it cannot hold whole is not kept: cut short it would be
      // another command.
      {{std::string(70, 'x'), std::string(64, 'x'), std::string(63, 'x')},
       {std::string(63, 'x'), "", "", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    *history_buffer() = HistoryBuffer{};
    for (const std::string& line : c.added) macro::add_to_history(line.c_str());
    EXPECT_EQ(history(), c.expected);
  }
}

// The picker opens on the newest line, THIRD. One Down reaches the empty line below it, and a
// second Down stays there, so a single Up is back on THIRD. Three Ups pass SECOND and stop at
// FIRST.
TEST_F(Statements, ThePickerStopsAtTheTopAndOneLineBelowTheNewest) {
  settings().command_keys[0][0] = KEY_UP;
  settings().command_keys[1][0] = KEY_DN;
  struct {
    std::vector<uint8_t> scans;
    int result;
    const char* chosen;
  } const cases[] = {
      {{keys::SCAN_RETURN}, 1, "THIRD"},
      {{keys::SCAN_DOWN, keys::SCAN_RETURN}, 1, ""},
      {{keys::SCAN_DOWN, keys::SCAN_DOWN, keys::SCAN_UP, keys::SCAN_RETURN}, 1, "THIRD"},
      {{keys::SCAN_UP, keys::SCAN_UP, keys::SCAN_UP, keys::SCAN_RETURN}, 1, "FIRST"},
      {{keys::SCAN_UP, keys::SCAN_ESC}, 0, "kept"},
  };
  for (const auto& c : cases) {
    *history_buffer() = HistoryBuffer{};
    for (const char* line : {"FIRST", "SECOND", "THIRD"}) macro::add_to_history(line);
    for (uint8_t scan : c.scans) headless::push_scan(scan);
    // The buffer starts filled so that ESC can be seen to leave it alone; RETURN overwrites it,
    // even with an empty line.
    char buffer[macro::HISTORY_LINE_BYTES] = "kept";
    EXPECT_EQ(macro::pick_from_history(buffer), c.result);
    EXPECT_STREQ(buffer, c.chosen);
  }
}

TEST_F(Statements, InputStartsWithTheVariableOrEmptyAndStoresTheLine) {
  // Without the C field the input opens with the variable's value, so "!" typed after "old" gives
  // "old!". With C it opens empty. When no variable is named, or the name is not one, the line
  // goes to $0.
  struct {
    const char* statement;
    const char* typed;
    const char* variable;
    const char* result;
  } const cases[] = {
      {".< Name,$A", "!", "$A", "old!"},
      {".< Name,$A,C", "new", "$A", "new"},
      {".< Long title with blanks", "x", "$0", "x"},
      {".< Name,notavariable", "y", "$0", "y"},
  };
  for (const auto& c : cases) {
    *history_buffer() = HistoryBuffer{};
    std::strcpy(variable_table()->slots[11], "old");
    // Slot 10 is $0. It has to be empty, as its old value would stand in front of what the last
    // two cases type.
    variable_table()->slots[10][0] = '\0';
    mcr({"(M", c.statement, ")"});
    headless::push_text(c.typed);
    keys({keys::SCAN_RETURN});
    EXPECT_EQ(macro::call_macro("(M", -1), 0) << c.statement;
    EXPECT_EQ(var(c.variable), c.result) << c.statement;
    // The finished line is stored in the history as well as in the variable, and the history was
    // emptied above, so it is the first line.
    EXPECT_EQ(history()[0], c.result) << c.statement;
  }
}

// The DOS box: a command longer than its field scrolls in it and arrives
// whole; one longer than a command may be is refused as it is typed, with a
// beep, never cut after Enter.
TEST_F(Statements, InputTakesACommandAsLongAsTheRunnerTakesAndRefusesMore) {
  const std::string long_command = "> ZDIR/SUB/A.TXT " + std::string(70, 'a');  // 87 bytes
  // The longest value a variable can hold, with one byte left for its NUL.
  const std::string longest(VARIABLE_BYTES - 1, 'b');
  struct {
    std::string typed;
    std::string stored;
    bool beeped;
  } const cases[] = {
      {long_command, long_command, false},
      {longest, longest, false},
      {longest + "cc", longest, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.size());
    headless_screen::reset_logs();
    mcr({"(M", ".< Name,$A,C", ")"});
    // Typed one key at a time, as the keyboard's queue holds 128 keys, then Enter.
    static std::string g_typing;
    // Static, like the text above, so that the lambda can use them without a capture. They outlive
    // a case and are therefore set again for each one.
    static bool g_entered;
    g_typing = c.typed;
    g_entered = false;
    keyboard::headless::on_wait([](int32_t) {
      if (g_typing.empty()) {
        // Later waits must not type a second RETURN, which would be left in the queue for the next
        // case.
        if (!g_entered) keyboard::headless::push_scan(keys::SCAN_RETURN);
        g_entered = true;
        return;
      }
      keyboard::headless::push_char(static_cast<uint8_t>(g_typing[0]));
      g_typing.erase(0, 1);
    });
    EXPECT_EQ(macro::call_macro("(M", -1), 0);
    keyboard::headless::on_wait(nullptr);
    EXPECT_EQ(var("$A"), c.stored);
    // The case with "cc" is two characters too long: both are refused, at least one beep is heard,
    // and the stored line is the longest one unchanged.
    EXPECT_EQ(!headless_screen::tones().empty(), c.beeped);
  }
}

TEST_F(Statements, ALongLineScrollsInItsFieldAndShowsWhereTheCursorIs) {
  mcr({"(M", ".< Name,$A,C", ")"});
  // 73 characters, few enough to be typed ahead in one go.
  headless::push_text((std::string(60, 'x') + "0123456789END").c_str());
  g_boxes.clear();
  // With the dialogs' own hook off, the first entry in g_boxes is the picture the lambda below
  // takes.
  dialogs_set_wait_hook(nullptr);
  // The field as it stands when Enter arrives: its end, with the cursor.
  keyboard::headless::on_wait([](int32_t) {
    // The first wait comes after the typed text has been used up, so this shows the field in its
    // final state. Later waits add no picture.
    if (g_boxes.empty()) g_boxes.push_back(headless_screen::screen_text());
    keyboard::headless::push_scan(keys::SCAN_RETURN);
  });
  ASSERT_EQ(macro::call_macro("(M", -1), 0);
  keyboard::headless::on_wait(nullptr);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes[0].find("0123456789END"), std::string::npos) << g_boxes[0];
  // The screen need show just the tail of the line, but the variable must have the part that
  // scrolled out too.
  EXPECT_EQ(var("$A"), std::string(60, 'x') + "0123456789END");
}

TEST_F(Statements, InputTakesALineFromTheHistoryAndEscEndsTheRun) {
  settings().command_keys[0][0] = KEY_UP;
  settings().command_keys[1][0] = KEY_DN;
  macro::add_to_history("EARLIER");
  mcr({"(M", ".< Name,$A,C", ")"});
  headless::push_text("abc");
  // Up opens the history on EARLIER, the first RETURN takes it in place of the typed "abc", and
  // the second RETURN ends the input.
  keys({keys::SCAN_UP, keys::SCAN_RETURN, keys::SCAN_RETURN});
  ASSERT_EQ(macro::call_macro("(M", -1), 0);
  EXPECT_EQ(var("$A"), "EARLIER");
  mcr({"(M", ".< Name,$A", "$B=after", ")"});
  esc();
  EXPECT_EQ(macro::call_macro("(M", -1), -1);
  EXPECT_EQ(var("$A"), "EARLIER");
  EXPECT_EQ(var("$B"), "");
  // An input statement with no title at all fails and ends the run just as ESC does.
  mcr({"(M", ".<", "$B=after", ")"});
  EXPECT_EQ(macro::call_macro("(M", -1), -1);
  EXPECT_EQ(var("$B"), "");
}

// --- Ctrl-C -------------------------------------------------------------------

// The elapsed clock moves 50 ms at each reading; at the reading given it
// types Ctrl-C, or raises SIGINT as STOP does while a command runs.
int g_readings = 0;
// The reading at which the break comes. Readings count from 1, so 0 and -1 match none and the
// clock simply runs.
int g_break_at = 0;
bool g_by_signal = false;
// Time passes only when the clock is read, so a pause in a macro ends after a fixed number of
// readings and the tests do not really wait.
int32_t ticking_clock() {
  if (++g_readings == g_break_at) {
    if (g_by_signal)
      std::raise(SIGINT);
    else
      headless::push_char(0x03, keyboard::SHIFT_CTRL);
  }
  return g_readings * 50;
}

TEST_F(Statements, CtrlCEndsALoopingRunAsAFailedRunAndTheNextRunWorks) {
  // The first section loops with no pause and has its Ctrl-C queued before the call. The other two
  // pause on each pass and are broken at reading 23 or 37, which is 1150 or 1850 ms on this clock.
  // None of the loops would end without the break.
  struct {
    const char* what;
    std::vector<std::string> section;
    int break_at;
    bool by_signal;
  } const cases[] = {
      {"typed ahead of a tight loop", {"(M", ":L", ".J N L", ")"}, 0, false},
      {"typed during a RETURN pause", {"(M", ":L", ".J R OUT", ".J N L", ":OUT", ")"}, 23, false},
      {"STOP during a RETURN pause", {"(M", ":L", ".J R OUT", ".J N L", ":OUT", ")"}, 37, true},
  };
  dos::set_elapsed_clock(ticking_clock);
  for (const auto& c : cases) {
    g_readings = 0;
    g_break_at = c.break_at;
    g_by_signal = c.by_signal;
    if (c.break_at == 0) headless::push_char(0x03, keyboard::SHIFT_CTRL);
    mcr(c.section);
    // Tags are set first so that the zero below shows the broken run has dropped them, as a failed
    // run does.
    tag({0, 1});
    EXPECT_EQ(macro::call_macro("(M", -1), -1) << c.what;
    EXPECT_FALSE(running()) << c.what;
    EXPECT_EQ(tagged(), 0) << c.what;
    // The loop must have lasted until the break was given, not ended earlier for another reason.
    EXPECT_GE(g_readings, c.break_at) << c.what;
    // A break left pending would end this second run too.
    mcr({"(N", "$A=again", ")"});
    EXPECT_EQ(macro::call_macro("(N", -1), 0) << c.what;
    EXPECT_EQ(var("$A"), "again") << c.what;
    variable_table()->slots[11][0] = '\0';
  }
}

TEST_F(Statements, ReturnAfterThePauseJumpsAndOtherKeysAreLost) {
  dos::set_elapsed_clock(ticking_clock);
  // No reading is ever -1, so this test gets the clock without a Ctrl-C.
  g_break_at = -1;
  struct {
    std::vector<uint8_t> typed;
    const char* a;
  } const cases[] = {
      {{keys::SCAN_RETURN}, "jumped"}, {{}, "stayed"}, {{keys::SCAN_SPACE}, "stayed"}};
  for (const auto& c : cases) {
    g_readings = 0;
    // With no jump the run sets "stayed" and then skips over OUT to END, so "jumped" can come only
    // from RETURN.
    mcr({"(M", ".J R OUT", "$A=stayed", ".J N END", ":OUT", "$A=jumped", ":END", ")"});
    for (uint8_t scan : c.typed) headless::push_scan(scan);
    ASSERT_EQ(macro::call_macro("(M", -1), 0);
    EXPECT_EQ(var("$A"), c.a);
    // The pause has to last at least 400 ms, which is eight readings of 50 ms, even when the key
    // was there from the start.
    EXPECT_GE(g_readings * 50, 400) << "no pause";
    // The space typed ahead does not jump, but the pause still takes it, so it cannot reach
    // whatever reads keys next.
    EXPECT_EQ(key_poll(), 0) << "a key was left";
  }
}

}  // namespace
