// The mouse: the terminal's reports decoded (SGR and the X10 form, double
// clicks by their timing), their order among the keys, the UI's poll and
// its wake, and the list shell's cursor put where a click or the wheel says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ui/keyboard.h"
#include "listscreen/shell_fixture.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "shell/cursor.h"
#include "shell/main_loop.h"

namespace {

using keyboard::MouseAction;
using keys::EventKind;
using keys::KeyDecoder;
using keys::KeyEvent;
using M = keyboard::MouseEvent;

constexpr uint8_t LEFT = keyboard::MOUSE_LEFT;
constexpr uint8_t RIGHT = keyboard::MOUSE_RIGHT;
constexpr uint8_t NONE = keyboard::MOUSE_NO_BUTTON;

// Feeds one fresh decoder everything at time 0 and then ticks it at 1000 ms, so the result also
// shows what becomes of a sequence that was never finished.
std::vector<KeyEvent> decode(const std::string& bytes) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed(bytes, 0, &out);
  d.tick(1000, &out);
  return out;
}

// Drops the key events, so a caller that must notice stray keys has to compare the size of the
// whole list as well.
std::vector<M> mice(const std::vector<KeyEvent>& events) {
  std::vector<M> out;
  for (const KeyEvent& e : events)
    if (e.kind == EventKind::Mouse) out.push_back(e.mouse);
  return out;
}

M mouse(MouseAction action, uint8_t button, uint16_t column, uint16_t line, uint8_t mods = 0) {
  M m;
  m.action = action;
  m.button = button;
  m.column = column;
  m.line = line;
  m.mods = mods;
  return m;
}

// Each number travels as one byte with 32 added, so x10(0, 10, 5) ends in a space, '*' and '%'.
// Column and line count from 1 and cannot pass 223, where the byte reaches 255.
std::string x10(int b, int column, int line) {
  return std::string("\x1b[M") + static_cast<char>(32 + b) + static_cast<char>(32 + column) +
         static_cast<char>(32 + line);
}

struct ReportCase {
  const char* what;
  std::string bytes;
  // What the bytes must give, in order; empty means the report is swallowed without a trace.
  std::vector<M> events;
};

TEST(MouseDecoder, ReportsOfEveryKind) {
  // In the SGR form the last letter tells press (M) from release (m). The first number is a sum:
  // 68 is the wheel's 64 plus 4 for SHIFT, 32 marks movement with the button down, 8 is Alt and 16
  // is CTRL. The X10 form has no separate letter for a release; button value 3 stands for it,
  // which is why the button is then unknown.
  const ReportCase cases[] = {
      {"SGR left press", "\x1b[<0;10;5M", {mouse(MouseAction::Press, LEFT, 9, 4)}},
      {"SGR left release", "\x1b[<0;10;5m", {mouse(MouseAction::Release, LEFT, 9, 4)}},
      {"SGR right press at the first cell",
       "\x1b[<2;1;1M",
       {mouse(MouseAction::Press, RIGHT, 0, 0)}},
      {"wheel up", "\x1b[<64;3;4M", {mouse(MouseAction::WheelUp, NONE, 2, 3)}},
      {"wheel down", "\x1b[<65;3;4M", {mouse(MouseAction::WheelDown, NONE, 2, 3)}},
      {"drag with the left button", "\x1b[<32;5;6M", {mouse(MouseAction::Drag, LEFT, 4, 5)}},
      {"CTRL+click",
       "\x1b[<16;2;2M",
       {mouse(MouseAction::Press, LEFT, 1, 1, keyboard::SHIFT_CTRL)}},
      {"Alt+click", "\x1b[<8;2;2M", {mouse(MouseAction::Press, LEFT, 1, 1, keyboard::SHIFT_GRPH)}},
      {"SHIFT+wheel",
       "\x1b[<68;2;2M",
       {mouse(MouseAction::WheelUp, NONE, 1, 1, keyboard::SHIFT_SHIFT)}},
      {"a wide screen", "\x1b[<0;300;120M", {mouse(MouseAction::Press, LEFT, 299, 119)}},
      {"X10 press", x10(0, 10, 5), {mouse(MouseAction::Press, LEFT, 9, 4)}},
      {"X10 release names no button", x10(3, 10, 5), {mouse(MouseAction::Release, NONE, 9, 4)}},
      {"X10 wheel down", x10(65, 1, 1), {mouse(MouseAction::WheelDown, NONE, 0, 0)}},
      {"two in one read",
       "\x1b[<64;1;1M\x1b[<64;1;1M",
       {mouse(MouseAction::WheelUp, NONE, 0, 0), mouse(MouseAction::WheelUp, NONE, 0, 0)}},
      {"sideways wheel has no use", "\x1b[<66;1;1M", {}},
      {"buttons 8-11 have no use", "\x1b[<128;1;1M", {}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyEvent> events = decode(c.bytes);
    EXPECT_EQ(mice(events), c.events);
    // The comparison above looks at mouse events only, so a byte that leaked out as a key would
    // show up just in this count.
    EXPECT_EQ(events.size(), c.events.size()) << "a byte of the report came as a key";
  }
}

TEST(MouseDecoder, BrokenAndCutReportsGiveNeitherMouseNorKeys) {
  // Two kinds of fault share the list: reports that end but are malformed, and reports that stop
  // halfway. The second kind relies on the late tick in decode, and must not then turn into an ESC
  // key and letters.
  const char* const broken[] = {
      "\x1b[<0;10M",      // a field missing
      "\x1b[<0;10;5;7M",  // one too many
      "\x1b[<0;0;5M",     // cells count from 1
      "\x1b[<0;10;0m",    //
      "\x1b[<;;M",        // empty fields
      "\x1b[<0:1;2;3M",   // a subfield
      "\x1b[<0;99999999999;5M",
      "\x1b[<0;10;5",    // cut short: the rest never came
      "\x1b[<",          //
      "\x1b[M!",         // an X10 report cut short
      "\x1b[M",          //
      "\x1b[<0;10;5 M",  // an intermediate byte
  };
  for (const char* bytes : broken) EXPECT_TRUE(decode(bytes).empty()) << bytes;
  // What follows a broken report is read as usual.
  std::vector<KeyEvent> out = decode(std::string("\x1b[<0;10Mx"));
  // Stops the test here on a wrong count, since the next lines index the first event.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, EventKind::Key);
  EXPECT_EQ(out[0].text[0], 'x');
}

TEST(MouseDecoder, AReportSplitAcrossReadsIsOneEvent) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.feed("\x1b[<0;1", 0, &out);
  d.feed(";2", 5, &out);
  EXPECT_TRUE(out.empty());
  d.feed("M", 10, &out);
  EXPECT_EQ(mice(out), std::vector<M>{mouse(MouseAction::Press, LEFT, 0, 1)});
  out.clear();
  // The X10 form has no final letter, so its end is known only by counting three bytes after the
  // M: the space is button 0, '*' is 32 + 10 and '%' is 32 + 5, giving cell 9, 4.
  d.feed(std::string("\x1b[M ") + '*', 20, &out);
  EXPECT_TRUE(out.empty());
  d.feed("%", 21, &out);
  EXPECT_EQ(mice(out), std::vector<M>{mouse(MouseAction::Press, LEFT, 9, 4)});
}

struct Step {
  std::string bytes;
  // Handed to the decoder as its clock, so the timing is exact and the test never sleeps.
  int32_t at_ms;
};

struct ClickCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<bool> doubles;  // of each left press, in order
};

// Press and release name the same cell; the third report is one column to the right, the smallest
// move that must break a pair.
const std::string PRESS = "\x1b[<0;10;5M";
const std::string RELEASE = "\x1b[<0;10;5m";
const std::string PRESS_NEXT_CELL = "\x1b[<0;11;5M";

TEST(MouseDecoder, DoubleClicksByTheirTiming) {
  // The limit cases follow the constant, but the fixed times do not: the first case needs a limit
  // of at least 200 ms to pass.
  const int32_t W = keys::DOUBLE_CLICK_MS;
  // The limit is inclusive: a gap of W still pairs, W + 1 does not. A double click uses up both
  // presses, so of four quick ones the second and fourth are doubles, not the third. Between two
  // presses only the button's own release may come; any other event listed here breaks the pair.
  const ClickCase cases[] = {
      {"press, release, press", {{PRESS, 0}, {RELEASE, 60}, {PRESS, 200}}, {false, true}},
      {"at the limit", {{PRESS, 0}, {PRESS, W}}, {false, true}},
      {"just too late", {{PRESS, 0}, {PRESS, W + 1}}, {false, false}},
      {"a third press starts over",
       {{PRESS, 0}, {PRESS, 100}, {PRESS, 200}, {PRESS, 300}},
       {false, true, false, true}},
      {"another cell", {{PRESS, 0}, {PRESS_NEXT_CELL, 100}}, {false, false}},
      {"a key between", {{PRESS, 0}, {"x", 50}, {PRESS, 100}}, {false, false}},
      {"a right click between", {{PRESS, 0}, {"\x1b[<2;10;5M", 50}, {PRESS, 100}}, {false, false}},
      {"a drag away between", {{PRESS, 0}, {"\x1b[<32;12;5M", 50}, {PRESS, 100}}, {false, false}},
      {"the wheel between", {{PRESS, 0}, {"\x1b[<65;10;5M", 50}, {PRESS, 100}}, {false, false}},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d;
    std::vector<KeyEvent> out;
    // One decoder takes all the steps of a case, because pairing depends on the press it remembers
    // from an earlier feed.
    for (const Step& s : c.steps) d.feed(s.bytes, s.at_ms, &out);
    std::vector<bool> doubles;
    // Only left presses are recorded, so the right click, the drag and the wheel put no entry of
    // their own in the list.
    for (const M& m : mice(out))
      if (m.action == MouseAction::Press && m.button == LEFT) doubles.push_back(m.double_click);
    EXPECT_EQ(doubles, c.doubles);
  }
}

// --- Among the keys ---------------------------------------------------------

KeyEvent mouse_event(uint16_t column) {
  // The column serves as a tag by which the queue tests tell one click from another.
  KeyEvent e;
  e.kind = EventKind::Mouse;
  e.mouse = mouse(MouseAction::Press, LEFT, column, 0);
  return e;
}
// Fills in the scan code and the text together, as both describe the one key press; the text is a
// single byte.
KeyEvent key(uint8_t c) {
  KeyEvent e;
  e.scan = keys::scan_code_of_char(c);
  e.length = 1;
  e.text[0] = c;
  return e;
}

TEST(MouseQueue, AMouseEventWaitsForTheKeysBeforeItAndIsDroppedOnceAKeyAfterItIsRead) {
  // The queue starts as a, click 1, b, click 2. Keys and clicks come out through separate calls,
  // yet neither call may let a click overtake a key that was pushed before it.
  keys::KeyboardState s;
  s.push(key('a'));
  s.push(mouse_event(1));
  s.push(key('b'));
  s.push(mouse_event(2));
  M m;
  EXPECT_FALSE(s.mouse_waiting());  // 'a' came first
  EXPECT_EQ(s.console_read_byte(0), 'a');
  ASSERT_TRUE(s.mouse_read(&m));
  EXPECT_EQ(m.column, 1);
  EXPECT_FALSE(s.mouse_read(&m));  // 'b' came before the second
  // A screen that reads keys only (a dialog) takes 'b': the click it did not
  // want is not kept for the next screen.
  s.push(mouse_event(3));
  s.push(key('c'));
  // The queue is now b, click 2, click 3, c. Reading 'b' leaves click 2 in place, since it came
  // after that key.
  EXPECT_EQ(s.console_read_byte(0), 'b');
  ASSERT_TRUE(s.mouse_read(&m));
  EXPECT_EQ(m.column, 2);
  // Click 3 is older than 'c' and was not read in time, so taking the key discards it.
  EXPECT_EQ(s.console_read_byte(0), 'c');
  EXPECT_FALSE(s.mouse_waiting());
  EXPECT_FALSE(s.mouse_read(&m));
}

TEST(MouseQueue, KeysAreNeverHeldBackByMouseEvents) {
  keys::KeyboardState s;
  s.push(mouse_event(1));
  s.push(key('a'));
  // The unread click lies ahead of the key. A program that knows nothing of the mouse would hang
  // if the key had to wait for it.
  EXPECT_TRUE(s.bios_key_sense(0));
  EXPECT_EQ(s.console_read_byte(0), 'a');
  EXPECT_EQ(s.shift_state(0), 0);
}

TEST(MouseQueue, AFullQueueLosesItsOldestEvents) {
  keys::KeyboardState s;
  // More events than the queue can hold, numbered 0 to 39 by their column.
  for (uint16_t i = 0; i < 40; ++i) s.push(mouse_event(i));
  std::vector<int> columns;
  M m;
  while (s.mouse_read(&m)) columns.push_back(m.column);
  ASSERT_FALSE(columns.empty());
  EXPECT_LT(columns.size(), 40u);
  EXPECT_EQ(columns.back(), 39);
  // The capacity is not written down here. Whatever it is, the survivors must be an unbroken run
  // ending in 39: if 32 were left, the first would be 8.
  EXPECT_EQ(columns.front(), 40 - static_cast<int>(columns.size()));
  s.push(mouse_event(7));
  s.clear();
  EXPECT_FALSE(s.mouse_waiting());
}

// --- The UI's poll ----------------------------------------------------------

int32_t g_waited_ms = -2;
// Keeps the last wait asked for. The tests set the variable to -2 beforehand, a value that passes
// neither the check for 0 nor the one for a positive wait, so a wait that never happened is
// noticed.
void note_wait(int32_t ms) { g_waited_ms = ms; }

TEST(MousePoll, GivesTheCellAndTheModifiersAsTheUiCountsThem) {
  keyboard::headless::reset();
  keyboard::headless::push_terminal_bytes("\x1b[<24;30;7M");  // CTRL+Alt+click
  // This is the UI's own global type, not keyboard::MouseEvent, which goes by M in these tests.
  MouseEvent e;
  ASSERT_TRUE(mouse_pending());
  ASSERT_TRUE(mouse_poll(&e));
  // The leading colons are needed: the plain name means keyboard::MouseAction in this namespace.
  EXPECT_EQ(e.action, ::MouseAction::Press);
  EXPECT_EQ(e.button, MOUSE_BUTTON_LEFT);
  EXPECT_EQ(e.column, 29);
  EXPECT_EQ(e.line, 6);
  EXPECT_EQ(e.mods, KEY_CTRL | KEY_GRPH);
  EXPECT_FALSE(e.double_click);
  keyboard::headless::push_terminal_bytes("\x1b[<65;1;1M");
  ASSERT_TRUE(mouse_poll(&e));
  EXPECT_EQ(e.action, ::MouseAction::WheelDown);
  // The UI marks "no button" with -1, where the decoder's events use MOUSE_NO_BUTTON.
  EXPECT_EQ(e.button, -1);
  EXPECT_FALSE(mouse_poll(&e));
}

TEST(MousePoll, AMouseEventEndsTheWaitOfALoopThatReadsTheMouseOnly) {
  keyboard::headless::reset();
  keyboard::headless::on_wait(note_wait);
  MouseEvent e;
  // A loop that reads the mouse looked, then waits for a key.
  EXPECT_FALSE(mouse_poll(&e));
  keyboard::headless::push_terminal_bytes("\x1b[<0;3;3M");
  g_waited_ms = -2;
  // No key is there, so the poll returns 0, but the waiting click makes it ask for a wait of 0 ms
  // and the loop gets round to the mouse at once.
  EXPECT_EQ(key_poll(), 0);
  EXPECT_EQ(g_waited_ms, 0);
  EXPECT_TRUE(mouse_poll(&e));
  // A dialog that never looks sleeps as it did.
  keyboard::headless::push_terminal_bytes("\x1b[<0;3;3M");
  EXPECT_EQ(key_poll(), 0);  // the wait after the last look
  g_waited_ms = -2;
  // No mouse_poll came between the two key polls, so the loop counts as one that ignores the
  // mouse. Without this distinction the unread click would keep such a loop spinning.
  EXPECT_EQ(key_poll(), 0);
  EXPECT_GT(g_waited_ms, 0);
  keyboard::headless::reset();
}

// --- The list shell ---------------------------------------------------------

constexpr uint16_t P = ITEM_PRESENT;

class ShellMouse : public ShellScreen {
 protected:
  // 0 A: three items; 1 a rule; 2 B: two items; 3 F: a file section.
  void SetUp() override {
    // The base must be set up before sections are added, and the order of the calls below fixes
    // the section numbers the cases use.
    ShellScreen::SetUp();
    dir("A", {P, P, P});
    rule();
    dir("B", {P, P});
    file_section("F", P);
  }
  // Takes a screen cell counted from 0; the defaults make it a left press.
  static MouseEvent click(int column, int line, ::MouseAction action = ::MouseAction::Press,
                          int button = MOUSE_BUTTON_LEFT) {
    MouseEvent e;
    e.action = action;
    e.button = button;
    e.column = column;
    e.line = line;
    return e;
  }
};

// List row r is on screen line r + 2; the section pane is columns 1-26, the
// item pane 28-78.
struct ClickOnList {
  const char* what;
  ShellScreen::Where from;
  MouseEvent event;
  ShellScreen::Where to;
};

TEST_F(ShellMouse, AClickPutsTheCursorWhereTheListShowsIt) {
  // In each position the first number is the section, the second is 0 for the section list or 1
  // for the item view, and the last is the item. Thus click(40, 4) is list row 4 - 2 = 2 in the
  // item pane and gives {0, 1, 0, 2}. Going back to the same section keeps its item, while another
  // section starts at item 0. The wheel events carry cell 0, 0, where a click does nothing, to
  // show that the wheel moves the cursor regardless of the cell.
  const ClickOnList cases[] = {
      {"a section", {0, 0, 0, 0}, click(5, 4), {2, 0, 0, 0}},
      {"the section's last column", {0, 0, 0, 0}, click(26, 4), {2, 0, 0, 0}},
      {"a rule takes no cursor", {0, 0, 0, 0}, click(5, 3), {0, 0, 0, 0}},
      {"below the list's end", {0, 0, 0, 0}, click(5, 9), {0, 0, 0, 0}},
      {"an item from the section list", {0, 0, 0, 0}, click(40, 4), {0, 1, 0, 2}},
      {"an item in the item view", {0, 1, 0, 2}, click(78, 2), {0, 1, 0, 0}},
      {"past the view's end", {0, 1, 0, 0}, click(40, 5), {0, 1, 0, 0}},
      {"a file section's preview", {3, 0, 0, 0}, click(40, 2), {3, 0, 0, 0}},
      {"the section list from the items", {0, 1, 0, 2}, click(3, 2), {0, 0, 0, 2}},
      {"another section from the items", {0, 1, 0, 2}, click(3, 5), {3, 0, 0, 0}},
      {"the divider", {0, 0, 0, 0}, click(27, 4), {0, 0, 0, 0}},
      {"the frame", {0, 0, 0, 0}, click(5, 1), {0, 0, 0, 0}},
      {"the title line", {0, 0, 0, 0}, click(5, 0), {0, 0, 0, 0}},
      {"the frame's left edge", {0, 0, 0, 0}, click(0, 4), {0, 0, 0, 0}},
      {"a right click",
       {0, 0, 0, 0},
       click(5, 4, ::MouseAction::Press, MOUSE_BUTTON_RIGHT),
       {0, 0, 0, 0}},
      {"a release", {0, 0, 0, 0}, click(5, 4, ::MouseAction::Release), {0, 0, 0, 0}},
      {"the wheel down in the items",
       {0, 1, 0, 0},
       click(0, 0, ::MouseAction::WheelDown),
       {0, 1, 0, 1}},
      {"the wheel up over the rule",
       {2, 0, 0, 0},
       click(0, 0, ::MouseAction::WheelUp),
       {0, 0, 0, 0}},
  };
  for (const ClickOnList& c : cases) {
    SCOPED_TRACE(c.what);
    // The cursor is placed before the list is shown, and the window is closed after each case, so
    // no case starts from what the previous one left on the screen.
    put(c.from);
    show(c.from.level);
    dispatch_shell_mouse(c.event);
    EXPECT_EQ(where(), c.to);
    close_list_window();
  }
}

TEST_F(ShellMouse, TheCursorBarFollowsTheClick) {
  put({0, 0, 0, 0});
  show(0);
  dispatch_shell_mouse(click(40, 3));
  EXPECT_EQ(item_colours(1), all(CURSOR, 51));
  EXPECT_NE(item_colours(0), all(CURSOR, 51));
  dispatch_shell_mouse(click(5, 4));
  EXPECT_EQ(section_colours(2), all(CURSOR));
  EXPECT_NE(section_colours(0), all(CURSOR));
  EXPECT_EQ(item_text(0).find("N0") != std::string::npos, true) << item_text(0);
}

}  // namespace
