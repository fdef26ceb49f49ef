// The message, error and yes/no boxes on the headless screen, with keys as
// the terminal sends them. A wait hook takes a picture of the screen each
// time a box waits for a key.
#include "common/ui/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ui/colours.h"
#include "common/ui/keyboard.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "ui/ui_fixture.h"

namespace {

namespace headless = keyboard::headless;
using headless_screen::Tone;

struct Picture {
  Window window;
  std::string text;
  std::vector<std::string> colours;  // one string per screen line
  std::vector<uint16_t> chars;       // the character plane
};
std::vector<Picture> g_pictures;

void take_picture(int id) {
  Picture p;
  p.window = *win_get(id);
  p.text = headless_screen::screen_text();
  for (int row = 0; row < screen_lines(); ++row)
    p.colours.push_back(headless_screen::row_colours(row));
  p.chars.assign(vram::chars(), vram::chars() + 80 * screen_lines());
  g_pictures.push_back(p);
}

class Dialogs : public HeadlessScreen {
 protected:
  void SetUp() override {
    // The screen installs the program's key definitions into this keyboard.
    headless::reset(headless::Shift::HeadOfInput);
    HeadlessScreen::SetUp();
    g_pictures.clear();
    dialogs_set_wait_hook(take_picture);
  }

  // Terminal bytes, with the wait for a lone ESC over before the next.
  static void type(const std::string& bytes) {
    headless::push_terminal_bytes(bytes);
    headless::advance_ms(keys::ESC_WAIT_MS + 1);
  }
  static void esc() { headless::push_scan(keys::SCAN_ESC); }
  // The keys left over after a box returned.
  static std::vector<KeyCode> left_over() {
    std::vector<KeyCode> keys;
    while (KeyCode k = key_poll()) keys.push_back(k);
    return keys;
  }
};

std::string rule(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "─";
  return s;
}
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

std::string row_of(const std::string& text, int row) {
  size_t at = 0;
  for (int r = 0; r < row && at != std::string::npos; ++r) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

struct GeometryCase {
  BoxKind kind;
  int bytes;
  int left;  // 1-based
  int width;
  int height;
};

TEST_F(Dialogs, GeometryFollowsTheTextLength) {
  const GeometryCase cases[] = {
      {BoxKind::Message, 1, 18, 44, 3},  {BoxKind::Message, 40, 18, 44, 3},
      {BoxKind::Message, 41, 17, 45, 3}, {BoxKind::Message, 60, 8, 64, 3},
      {BoxKind::Error, 1, 17, 44, 3},    {BoxKind::Error, 36, 17, 44, 3},
      {BoxKind::Error, 37, 16, 45, 3},   {BoxKind::Error, 60, 5, 68, 3},
      {BoxKind::Confirm, 1, 18, 44, 6},  {BoxKind::Confirm, 60, 8, 64, 6},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " with " + std::to_string(c.bytes) +
                 " bytes");
    BoxGeometry g = box_geometry(c.kind, c.bytes);
    EXPECT_EQ(g.left, c.left);
    EXPECT_EQ(g.top, 10);  // 25 / 2 - 2
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);

    // The box itself, on the screen.
    std::string text(static_cast<size_t>(c.bytes), 'x');
    text.back() = 'E';
    g_pictures.clear();
    int id = -1;
    if (c.kind == BoxKind::Message) {
      id = msg_box(">m", text.c_str());
      ASSERT_GE(id, 0);
      take_picture(id);
    } else if (c.kind == BoxKind::Error) {
      esc();
      error_box(text.c_str());
    } else {
      esc();
      EXPECT_EQ(confirm_box(">q", text.c_str()), -1);
    }
    ASSERT_FALSE(g_pictures.empty());
    const Picture& p = g_pictures.front();
    EXPECT_EQ(p.window.left, c.left - 1);
    EXPECT_EQ(p.window.top, 9);
    EXPECT_EQ(p.window.width, c.width);
    EXPECT_EQ(p.window.height, c.height);
    // Frame corners of style 2 where the table puts them.
    std::string top = row_of(p.text, 9);
    std::string bottom = row_of(p.text, 9 + c.height - 1);
    EXPECT_EQ(top.substr(0, c.left - 1), std::string(static_cast<size_t>(c.left - 1), ' '));
    EXPECT_EQ(top.substr(c.left - 1, 3), "╭");
    EXPECT_EQ(bottom.substr(c.left - 1, 3), "╰");
    // The text centred on the first interior row (0-based columns).
    int text_col = c.left + (c.width - 2 - c.bytes) / 2;
    auto at = [&](int col) { return p.chars[static_cast<size_t>(10 * 80 + col)]; };
    EXPECT_EQ(at(text_col - 1), ' ');
    EXPECT_EQ(at(text_col), c.bytes == 1 ? 'E' : 'x');
    EXPECT_EQ(at(text_col + c.bytes - 1), 'E');
    EXPECT_EQ(at(text_col + c.bytes), ' ');
    if (c.kind == BoxKind::Message) win_close(id);
  }
}

TEST_F(Dialogs, MessageBoxStaysUpUntilClosed) {
  std::string text = sj("リストファイル読み込み中");
  int id = msg_box("", text.c_str());
  ASSERT_GE(id, 0);
  EXPECT_EQ(lines(9, 11), blanks(17) + "╭" + rule(42) + "╮\n" +                            //
                              blanks(17) + "│" + blanks(9) + "リストファイル読み込み中" +  //
                              blanks(9) + "│\n" +                                          //
                              blanks(17) + "╰" + rule(42) + "╯\n");
  // Body in white (entry 3) and frame in cyan; no ESC hint, no beep.
  EXPECT_EQ(colours(10).substr(17, 44), "c" + std::string(42, 'w') + "c");
  EXPECT_TRUE(headless_screen::tones().empty());
  EXPECT_TRUE(g_pictures.empty());
  win_close(id);
  EXPECT_EQ(lines(9, 11), "\n\n\n");
}

TEST_F(Dialogs, ErrorBoxIgnoresEveryKeyButAPlainEsc) {
  win_puts(ROOT_WINDOW, "under the box");
  win_goto(ROOT_WINDOW, 1, 11);
  win_puts(ROOT_WINDOW, "0123456789012345678901234567890123456789012345678901234567890");
  std::string before = lines(0, 23);
  type("\r");
  type("\x1b[27;2u");  // SHIFT+ESC
  type("\x1b[27;5u");  // CTRL+ESC
  type("y");
  esc();
  type("z");
  std::string text = sj("ディスクがいっぱいです");
  error_box(text.c_str());

  // A picture before the first key and one after each key ignored.
  ASSERT_EQ(g_pictures.size(), 5u);
  for (const Picture& p : g_pictures) {
    EXPECT_EQ(row_of(p.text, 9), blanks(16) + "╭─>ｴﾗｰﾒｯｾｰｼﾞ" + rule(31) + "╮");
    EXPECT_EQ(row_of(p.text, 10),
              "0123456789012345│" + blanks(10) + "ディスクがいっぱいです" + blanks(10) + "│0");
    EXPECT_EQ(row_of(p.text, 11), blanks(16) + "╰" + rule(33) + "ESC:中断─╯");
    // Title yellow, text red (entry 4), "ESC" reverse yellow.
    EXPECT_EQ(p.colours[9].substr(16, 12), "ccyyyyyyyyyy");
    EXPECT_EQ(p.colours[10].substr(17, 42), std::string(42, 'r'));
    EXPECT_EQ(p.colours[11].substr(50, 8), "YYYwwwww");
  }
  EXPECT_EQ(headless_screen::tones(), (std::vector<Tone>{{200, 80}}));
  EXPECT_EQ(lines(0, 23), before);
  EXPECT_EQ(screen_is_up(1), 1);
  EXPECT_EQ(left_over(), std::vector<KeyCode>{'z'});
}

struct ConfirmCase {
  const char* name;
  std::vector<std::string> keys;  // terminal bytes; "ESC" a plain ESC
  int answer;
  std::vector<int> choices;  // the choice highlighted before each key read
};

TEST_F(Dialogs, YesNoKeys) {
  const ConfirmCase cases[] = {
      {"RETURN takes yes", {"\r"}, 0, {0}},
      {"-> then RETURN answers no", {"\x1b[C", "\r"}, 1, {0, 1}},
      {"-> then Y answers yes", {"\x1b[C", "Y"}, 0, {0, 1}},
      {"small n answers no", {"n"}, 1, {0}},
      {"small y answers yes", {"\x1b[C", "y"}, 0, {0, 1}},
      {"ESC answers -1", {"ESC"}, -1, {0}},
      {"<- also switches", {"\x1b[D", "\r"}, 1, {0, 1}},
      {"-> twice comes back to yes", {"\x1b[C", "\x1b[C", "\r"}, 0, {0, 1, 0}},
      {"SHIFT+-> does nothing", {"\x1b[1;2C", "\r"}, 0, {0, 0}},
      {"CTRL+<- does nothing", {"\x1b[1;5D", "\x1b[C", "\r"}, 1, {0, 0, 1}},
      {"SHIFT+ESC does nothing", {"\x1b[27;2u", "x", "ESC"}, -1, {0, 0, 0}},
      {"SHIFT+RETURN does nothing", {"\x1b[13;2u", "\x1b[C", "\r"}, 1, {0, 0, 1}},
  };
  const ColorEntry& entry = ui_colour_table()[CONFIRM_BOX_ENTRY];
  ASSERT_EQ(entry.select_color, 0x020E);
  for (const ConfirmCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_pictures.clear();
    headless_screen::reset_logs();
    for (const std::string& k : c.keys) k == "ESC" ? esc() : type(k);
    std::string text = sj("削除しますか？");
    EXPECT_EQ(confirm_box(sj(">確認").c_str(), text.c_str()), c.answer);
    EXPECT_TRUE(left_over().empty());
    EXPECT_EQ(headless_screen::tones(), (std::vector<Tone>{{50, 200}}));
    ASSERT_EQ(g_pictures.size(), c.choices.size());
    for (size_t i = 0; i < g_pictures.size(); ++i) {
      const Picture& p = g_pictures[i];
      EXPECT_EQ(row_of(p.text, 9), blanks(17) + "╭─>確認" + rule(36) + "╮");
      EXPECT_EQ(row_of(p.text, 10),
                blanks(17) + "│" + blanks(14) + "削除しますか？" + blanks(14) + "│");
      EXPECT_EQ(row_of(p.text, 11), blanks(17) + "│" + blanks(42) + "│");
      EXPECT_EQ(row_of(p.text, 12),
                blanks(17) + "│" + blanks(11) + "Y:は  い    N:いいえ" + blanks(11) + "│");
      EXPECT_EQ(row_of(p.text, 14), blanks(17) + "╰" + rule(33) + "ESC:中断─╯");
      // Interior column 12 is screen column 29: "Y:は  い " or "N:いいえ"
      // and the cell after it in reverse yellow.
      std::string want = c.choices[i] == 0 ? "YYYYYYYYYwwwwwwwwwwww" : "wwwwwwwwwwwwYYYYYYYYY";
      EXPECT_EQ(p.colours[12].substr(29, 21), want) << "before key " << i;
    }
    EXPECT_EQ(win_get(g_pictures.front().window.id), nullptr);
    EXPECT_EQ(lines(9, 14), "\n\n\n\n\n\n");
  }
}

TEST_F(Dialogs, NoWindowToBeHad) {
  // Root and function-key line, and eight more: all ten slots taken.
  int taken = 2;
  while (taken < WINDOW_SLOTS) {
    ASSERT_GE(plain_window(1, 1, 2, 1), 0);
    ++taken;
  }
  ASSERT_EQ(win_open(1, 1, 2, 1, 0x0F), -1);
  for (int memory = 0; memory < 2; ++memory) {
    SCOPED_TRACE(memory ? "no memory" : "no slot");
    if (memory) {
      win_close(WINDOW_SLOTS - 1);
      ui_fail_allocations_after(0);
      ASSERT_EQ(win_open(1, 1, 2, 1, 0x0F), -2);
    }
    headless_screen::reset_logs();
    std::string screen = lines(0, 24);
    EXPECT_EQ(msg_box(">m", "text"), -1);
    type("Y");
    EXPECT_EQ(confirm_box(">q", "text"), -1);
    esc();
    error_box("text");
    // None of them waited for a key or drew anything; each beeped.
    EXPECT_EQ(left_over(), (std::vector<KeyCode>{'Y', KEY_ESC}));
    EXPECT_TRUE(g_pictures.empty());
    EXPECT_EQ(lines(0, 24), screen);
    EXPECT_EQ(headless_screen::tones(), (std::vector<Tone>{{200, 80}, {200, 80}, {200, 80}}));
  }
}

TEST_F(Dialogs, WithTheScreenDownNoBoxWaitsAndErrorsGoToTheConsole) {
  screen_stop();
  headless_screen::reset_logs();
  esc();
  testing::internal::CaptureStdout();
  error_box(sj("実行するコマンドが見つかりません").c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "実行するコマンドが見つかりません\r\n");
  EXPECT_EQ(msg_box("", "text"), -1);
  EXPECT_EQ(confirm_box(">q", "text"), -1);
  EXPECT_TRUE(g_pictures.empty());
  EXPECT_TRUE(headless_screen::tones().empty());
  EXPECT_EQ(left_over(), std::vector<KeyCode>{KEY_ESC});
  // Stopped screens are started again for the fixture's own stop.
  ASSERT_EQ(screen_start(1), 25);
}

}  // namespace
