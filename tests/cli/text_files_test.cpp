// TOVA.CFG and list files saved in UTF-8, with a byte order mark and
// without, against their Shift-JIS twins: every reader of the two files
// (settings, MENU lines, BROWSE sections, macro texts, the list file) must
// see the same Shift-JIS text.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "common/command/browse.h"
#include "common/macro/macro.h"
#include "common/startup/config.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/text/line_reader.h"
#include "common/ui/fkey_labels.h"
#include "macro/macro_fixture.h"
#include "platform/encoding.h"
#include "shell/list_file.h"
#include "shell/list_model.h"
#include "shell/list_select.h"

namespace {

// Fifty kanji: 107 bytes as a Shift-JIS line, 157 in UTF-8, so a reader that
// cut the raw UTF-8 at 127 bytes would see two lines.
const std::string LONG_COMMAND =
    "echo 壱弐参四伍六七八九拾壱弐参四伍六七八九拾壱弐参四伍六七八九拾"
    "壱弐参四伍六七八九拾壱弐参四伍六七八九拾";

const std::string CFG =
    "; 日本語のコメント\r\n"
    "[MSG]\r\n"
    "DELETE=Y\r\n"
    "[MODE]\r\n"
    "WARP=1\r\n"
    "[TOOL]\r\n"
    "FILER=KYRA\r\n"
    "EDITOR=ｴﾃﾞｨﾀ ＄メモ\r\n"
    "[LIST]\r\n"
    "SMAX=20\r\n"
    "IMAX=200\r\n"
    "MENU=ログ一覧\tLOGS.LST\tC:\\ARC\tN\r\n"
    "MENU=全角　空白\tLOGS.LST\tC:\\ARC\\ログ\tD\r\n"
    "[FUNC]\r\n"
    "01 表示\tless $@\r\n"
    "02 ｺﾋﾟｰ\tcp $@ 〜\r\n"
    "11 見出し長い\techo 漢字\r\n"
    "[GRPH]\r\n"
    "A=echo ａｂｃ；終わり\r\n"
    "B=" +
    LONG_COMMAND +
    "\r\n"
    "[KEY]\r\n"
    "01 [UP],^E\r\n"
    "[COLOR]\r\n"
    "1:E1:41:E1:45:E1\r\n"
    "[BROWSE1]\r\n"
    "表示 $@\r\n"
    "=*.ログ\r\n"
    "less $@\r\n"
    "=*.TXT\r\n"
    "[MCR]\r\n"
    "(表示\r\n"
    "$A=漢字のテキスト\r\n"
    "MSG ｶﾀｶﾅと$A\r\n"
    ")\r\n";

const std::string LIST =
    "MAIL\tメールの箱\tD\r\n"
    "-------- 区切り\r\n"
    "NOTE.TXT\t日本語のタイトルが長く続く見出し\tN\r\n";

enum class Form { ShiftJis, Utf8, Utf8Bom };

std::string encoded(const std::string& utf8, Form form) {
  switch (form) {
    case Form::ShiftJis: {
      std::string out;
      EXPECT_TRUE(sjis::from_utf8(utf8, &out, true)) << "the fixture must hold in Shift-JIS";
      return out;
    }
    case Form::Utf8:
      return utf8;
    case Form::Utf8Bom:
      return "\xEF\xBB\xBF" + utf8;
  }
  return "";
}

class TextFiles : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    file("NOTE.TXT", "first line\r\n");
    std::strcpy(shared_state().list_file, "LOGS.LST");
  }

  void write(const std::string& cfg, const std::string& list, Form form) {
    tree_.file("c/TOVA.CFG", encoded(cfg, form));
    tree_.file("c/LOGS.LST", encoded(list, form));
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  }

  // Everything the readers took from the two files, one line per fact.
  static std::string readings() {
    std::ostringstream o;
    // The reader clears Settings, the fixture's work buffers included; the
    // configuration asks for tables of the same size.
    uint8_t* buffers[WORK_BUFFER_COUNT];
    std::memcpy(buffers, settings().buffers, sizeof buffers);
    testing::internal::CaptureStdout();
    int result = read_config();
    std::memcpy(settings().buffers, buffers, sizeof buffers);
    o << "read_config " << result << " console [" << testing::internal::GetCapturedStdout()
      << "]\n";
    const Settings& s = settings();
    o << "mode " << s.mode_flags << " smax " << s.smax << " imax " << s.imax << "\n";
    o << "filer [" << s.filer_command << "] editor [" << s.editor_command << "]\n";
    o << "positions browse " << s.browse_pos[0] << " menu " << s.menu_pos << "/"
      << int{s.menu_count} << " mcr " << s.mcr_pos << "\n";
    for (int slot = 1; slot <= FUNC_SLOTS; ++slot)
      if (s.func_commands[slot - 1][0] || fkey_label(slot)[0])
        o << "func " << slot << " [" << fkey_label(slot) << "] [" << s.func_commands[slot - 1]
          << "]\n";
    for (int g = 0; g < GRPH_SLOTS; ++g)
      if (s.grph_commands[g][0]) o << "grph " << g << " [" << s.grph_commands[g] << "]\n";
    for (int k = 0; k < COMMAND_SLOTS; ++k)
      if (s.command_keys[k][0] | s.command_keys[k][1])
        o << "key " << k << " " << s.command_keys[k][0] << "," << s.command_keys[k][1] << "\n";
    const ColorEntry& c = s.colors[0];
    o << "color " << c.frame_style << " " << c.frame_color << " " << c.title_color << " "
      << c.body_color << " " << c.select_color << " " << c.extra_color << "\n";

    MenuEntry entries[MENU_MAX];
    int count = read_menu_entries(entries, MENU_MAX);
    o << "menu entries " << count << "\n";
    for (int i = 0; i < count; ++i)
      o << "menu [" << entries[i].title << "] [" << entries[i].file << "] [" << entries[i].directory
        << "] " << int{entries[i].flag} << "\n";

    for (std::string name : {std::string("M0.TXT"), sjis::from_utf8("メモ.ログ")}) {
      char command[BROWSE_COMMAND_BYTES];
      int found = find_item_command(0, name.c_str(), command);
      o << "browse " << found << " [" << command << "]\n";
    }

    int loaded = macro::load_macro(sjis::from_utf8("(表示").c_str(), -1);
    const char* body = macro_text()->bytes;
    o << "macro " << loaded << " [" << body << "] [" << body + std::strlen(body) + 1 << "]\n";

    clear_lists();
    o << "load_list " << load_list() << "\n";
    for (int i = 0; i < section_max() && list_sections()[i].kind != SECT_END; ++i) {
      const SectionRec& sec = list_sections()[i];
      o << "section " << i << " " << int{sec.kind} << " [" << sec.path << "] [" << sec.title
        << "]\n";
    }
    return o.str();
  }
};

TEST_F(TextFiles, ShiftJisFilesAreReadAsTheyAre) {
  write(CFG, LIST, Form::ShiftJis);
  std::string r = readings();
  auto has = [&r](const std::string& utf8_line) {
    EXPECT_NE(r.find(sjis::from_utf8(utf8_line)), std::string::npos) << utf8_line << "\n"
                                                                     << sjis::to_utf8(r);
  };
  has("read_config 0 console []\n");
  has("editor [ｴﾃﾞｨﾀ ＄メモ]\n");
  has("func 1 [表示  ] [less $@]\n");  // labels are padded to six bytes
  has("func 2 [ｺﾋﾟｰ  ] [cp $@ 〜]\n");
  has("func 16 [見出し] [echo 漢字]\n");  // the label keeps what fits in six bytes
  has("grph 0 [echo ａｂｃ；終わり]\n");
  has("grph 1 [" + LONG_COMMAND + "]\n");
  has("menu entries 2\n");
  has("menu [ログ一覧] [LOGS.LST] [C:\\ARC] 0\n");
  has("browse 0 [less $@]\n");
  has("browse 0 [表示 $@]\n");
  has("macro 0 [$A=漢字のテキスト] [MSG ｶﾀｶﾅと$A]\n");
  has("load_list 0\n");
  has("section 0 2 [MAIL] [メールの箱]\n");
  has("section 1 5 [] []\n");
  has("section 2 1 [NOTE.TXT] [日本語のタイトルが長く続]\n");
}

TEST_F(TextFiles, Utf8FilesWithAndWithoutAByteOrderMarkReadAsTheirShiftJisTwins) {
  write(CFG, LIST, Form::ShiftJis);
  const std::string twin = readings();
  for (Form form : {Form::Utf8, Form::Utf8Bom}) {
    write(CFG, LIST, form);
    EXPECT_EQ(sjis::to_utf8(readings()), sjis::to_utf8(twin))
        << (form == Form::Utf8 ? "UTF-8" : "UTF-8 with a byte order mark");
  }
}

TEST_F(TextFiles, OneFileOfEachEncodingMixTheirReaders) {
  // The configuration in UTF-8 and the list file in Shift-JIS: each file is
  // judged on its own.
  tree_.file("c/TOVA.CFG", encoded(CFG, Form::Utf8));
  tree_.file("c/LOGS.LST", encoded(LIST, Form::ShiftJis));
  std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  std::string r = sjis::to_utf8(readings());
  EXPECT_NE(r.find("section 0 2 [MAIL] [メールの箱]\n"), std::string::npos) << r;
  EXPECT_NE(r.find("menu [ログ一覧] [LOGS.LST] [C:\\ARC] 0\n"), std::string::npos) << r;
}

TEST_F(TextFiles, ACharacterShiftJisCannotHoldIsAStandInThatIsNoSyntax) {
  // é and the emoji have no Shift-JIS form. Dropped, "café ok" would lose a
  // letter; as '?' the key line would bind the key "?" and the BROWSE
  // pattern would match CAFE.TXT.
  write(
      "[LIST]\r\nSMAX=20\r\nIMAX=200\r\n"
      "[GRPH]\r\nC=echo café ok\r\nD=echo 😀😀\r\n"
      "[KEY]\r\n02 é\r\n"
      "[BROWSE1]\r\nless $@\r\n=CAFé.TXT\r\n",
      "MAIL\t日本😀語\tD\r\n", Form::Utf8);
  uint8_t* buffers[WORK_BUFFER_COUNT];
  std::memcpy(buffers, settings().buffers, sizeof buffers);
  ASSERT_EQ(read_config(), 0);
  std::memcpy(settings().buffers, buffers, sizeof buffers);
  EXPECT_EQ(sjis::to_utf8(settings().grph_commands[2]), "echo caf？ ok");
  EXPECT_EQ(sjis::to_utf8(settings().grph_commands[3]), "echo ？？");
  EXPECT_NE(settings().command_keys[1][0], '?');  // no key of the keyboard's own

  char command[BROWSE_COMMAND_BYTES];
  EXPECT_EQ(find_item_command(0, "CAFE.TXT", command), -1);
  EXPECT_EQ(find_item_command(0, "CAF?.TXT", command), -1);
  clear_lists();
  ASSERT_EQ(load_list(), 0);
  EXPECT_EQ(sjis::to_utf8(list_sections()[0].title), "日本？語");
}

// The rule on bytes: which are converted, and to what.
TEST(TextFileRule, ConvertsUtf8BeyondAsciiOrAfterAByteOrderMarkOnly) {
  const std::string sjis_kanji = sjis::from_utf8("漢字");
  struct Case {
    const char* what;
    std::string bytes;
    bool converted;
    std::string sjis;  // the result when converted
  } cases[] = {
      {"ASCII alone is the same in both", "[MSG]\r\nDELETE=Y\r\n", false, ""},
      {"an empty file", "", false, ""},
      {"Shift-JIS kanji", "A=" + sjis_kanji + "\r\n", false, ""},
      {"Shift-JIS half-width katakana", sjis::from_utf8("ｺﾋﾟｰ ﾒﾆｭｰ"), false, ""},
      {"UTF-8 kanji", "A=漢字\r\n", true, "A=" + sjis_kanji + "\r\n"},
      {"UTF-8 half-width katakana", "ｺﾋﾟｰ", true, sjis::from_utf8("ｺﾋﾟｰ")},
      {"a byte order mark before ASCII", "\xEF\xBB\xBF[MSG]\n", true, "[MSG]\n"},
      {"a byte order mark alone", "\xEF\xBB\xBF", true, ""},
      {"a byte order mark before kanji", "\xEF\xBB\xBF漢字", true, sjis_kanji},
      {"a byte order mark before a broken sequence",
       "\xEF\xBB\xBF"
       "A\xE6\xBC"
       "B\n",
       true,
       "A\x81\x48"
       "B\n"},
      {"one broken sequence makes it Shift-JIS", "漢字\xE6\xBC", false, ""},
      {"an overlong slash is no UTF-8",
       "A\xC0\xAF"
       "B",
       false, ""},
      {"a surrogate is no UTF-8",
       "A\xED\xA0\x80"
       "B",
       false, ""},
      {"beyond U+10FFFF is no UTF-8", "A\xF4\x90\x80\x80", false, ""},
      {"unholdable characters stand in, lines apart", "é\r\n漢字\r\nx😀y\r\n", true,
       "\x81\x48\r\n" + sjis_kanji + "\r\nx\x81\x48y\r\n"},
      // Two half-width katakana of Shift-JIS that are also the UTF-8 form of
      // "ý": the rule takes it as UTF-8, and ý has no Shift-JIS form.
      {"a Shift-JIS text that happens to be UTF-8", sjis::from_utf8("ﾃｽ"), true, "\x81\x48"},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(text_file_to_sjis(c.bytes, &out), c.converted) << c.what;
    if (c.converted) {
      EXPECT_EQ(out, c.sjis) << c.what;
    } else {
      EXPECT_EQ(out, "untouched") << c.what;
    }
  }
}

}  // namespace
