// The system's own texts. They are written here in UTF-8 so that they can be
// read, and handed out as Shift-JIS, because screen layouts count their bytes.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Pairs a text with its Shift-JIS form: the object holds only a pointer to the UTF-8 bytes, and
// each reading member goes through c_str(), which looks that pointer up in a mutex-guarded table
// and converts on a miss. The address is the key, not the contents, so the bytes must stay
// unchanged and in place until the process ends, as a string literal does. A buffer reused for a
// second text would give back the first one's conversion.
class SjisText {
 public:
  // Stores the pointer and converts nothing, so the constants below are ready before any dynamic
  // initialisation runs.
  explicit constexpr SjisText(const char8_t* utf8) : utf8_(utf8) {}
  // The Shift-JIS bytes, converted on first use and kept for the process
  // (they depend on nothing but the text), so a message stays a constant.
  const char* c_str() const;
  std::string_view view() const { return c_str(); }
  // Shift-JIS bytes, not characters and not UTF-8 bytes: TITLE_CONFIRM, one ASCII and two
  // full-width characters, gives 1 + 2 + 2 = 5, while its UTF-8 form has 7.
  size_t size() const { return view().size(); }
  // Applies where a const char* is expected, such as a format parameter. It does not apply to an
  // argument passed through an ellipsis, where the object itself would go in; give c_str() there,
  // for instance for a %s.
  operator const char*() const { return c_str(); }

 private:
  const char8_t* utf8_;
};

// The version the banner and the list shell's title line show.
#define TOVA_VERSION_TEXT u8"1.01"

// Each Part adds its texts below, grouped by the program area that shows them.
// Start-up and configuration.
inline constexpr SjisText MSG_OUT_OF_MEMORY{u8"メモリが足りません\n"};
// Half-width katakana take one byte each in Shift-JIS and the other kana and kanji two, so this is
// 2 + 20 + 1 = 23 bytes with the line feed.
inline constexpr SjisText MSG_BAD_KEY_SPEC{u8"ｷｰの指定がおかしいです\n"};
// Dialogs.
inline constexpr SjisText TITLE_ERROR{u8">ｴﾗｰﾒｯｾｰｼﾞ"};
inline constexpr SjisText TITLE_CONFIRM{u8">確認"};
inline constexpr SjisText TITLE_SELECT{u8">選択"};
inline constexpr SjisText HINT_ESC{u8"ESC"};
inline constexpr SjisText HINT_CANCEL{u8":中断"};
// File operations.
inline constexpr SjisText MSG_DRIVE_NOT_READY{u8"ドライブの準備ができていません"};
inline constexpr SjisText MSG_DISK_FULL{u8"ディスクがいっぱいです"};
inline constexpr SjisText MSG_MAKE_DIRECTORY{u8"ディレクトリを作成しますか？"};
inline constexpr SjisText TEXT_FILE_EXISTS{u8"ファイルが存在します"};
// The three answers differ in length, 14, 11 and 7 bytes with their trailing blanks, so a shorter
// one drawn over a longer one leaves part of it standing unless the rest is cleared.
inline constexpr SjisText TEXT_CONFLICT_NEWER{u8" : 日付更新   "};
inline constexpr SjisText TEXT_CONFLICT_OVERWRITE{u8" : 上書き  "};
inline constexpr SjisText TEXT_CONFLICT_RENAME{u8" : 変更"};
inline constexpr SjisText TITLE_NEW_NAME{u8">ファイル名を入力して下さい"};
inline constexpr SjisText MSG_SAME_FILE{u8"同じファイルにはコピーできません"};
inline constexpr SjisText MSG_COPY_INTO_ITSELF{u8"ディレクトリをその中にはコピーできません"};
inline constexpr SjisText MSG_TREE_TOO_DEEP{u8"ディレクトリの階層が深すぎます"};
inline constexpr SjisText MSG_PATH_TOO_LONG{u8"パス名が長すぎます"};
inline constexpr SjisText MSG_NOT_PARENT_ENTRY{u8"「..」は削除・コピー・移動できません"};
inline constexpr SjisText MSG_NOT_CURRENT_DIR{u8"カレントディレクトリとその親は削除・移動できません"};
// Takes a string, then an int. The wording counts the items besides the named one: with four
// tagged, A.TXT and 3 give 5 + 2 + 4 + 1 + 2 = 14 bytes.
inline constexpr SjisText TEXT_MORE_TAGGED_FORMAT{u8"%s  ほか%d個"};
inline constexpr SjisText MSG_SAME_FILE_APPEND{u8"同じファイルには追加できません"};
inline constexpr SjisText MSG_CANNOT_OPEN_SOURCE{u8"ファイルが開けません"};
inline constexpr SjisText MSG_CANNOT_CREATE_TARGET{u8"ファイルが作成できません"};
inline constexpr SjisText MSG_DELETE_STATEMENT_CONFIRM{u8"削除しますか？"};
inline constexpr SjisText TITLE_PROGRESS_COPY{u8"コピー>>"};
inline constexpr SjisText TITLE_PROGRESS_APPEND{u8"アペンド>>>"};
inline constexpr SjisText TITLE_PROGRESS_DELETE{u8"削除>>>"};
inline constexpr SjisText TITLE_PROGRESS_MOVE{u8"移動>>>"};

// Dialogs and the key guide: the yes/no box, the guide's window, headings
// and footer, and the names of the commands of both programs.
inline constexpr SjisText TEXT_YES_NO{u8"Y:は  い    N:いいえ"};
inline constexpr SjisText TITLE_KEY_GUIDE{u8"ｶﾞｲﾄﾞ"};
inline constexpr SjisText TEXT_GUIDE_BASIC{u8"【基本操作】"};
inline constexpr SjisText TEXT_GUIDE_GRPH{u8"【基本操作 グラフキー】"};
inline constexpr SjisText TEXT_GUIDE_FOOTER{u8"※ PgUp/PgDn : ページ切替　※"};
inline constexpr SjisText NAME_CURSOR_UP{u8"カーソル上"};
inline constexpr SjisText NAME_CURSOR_DOWN{u8"カーソル下"};
inline constexpr SjisText NAME_CURSOR_LEFT{u8"カーソル左"};
inline constexpr SjisText NAME_CURSOR_RIGHT{u8"カーソル右"};
inline constexpr SjisText NAME_PAGE_PREV{u8"前頁"};
inline constexpr SjisText NAME_PAGE_NEXT{u8"次頁"};
inline constexpr SjisText NAME_FILER{u8"ファイラー起動"};
inline constexpr SjisText NAME_LOG_BROWSER{u8"ログブラウザに切替え"};
inline constexpr SjisText NAME_EDITOR{u8"エディタ起動"};
// The longest command name at 43 bytes, the next being 26, so it decides how much room a row of
// names needs. The closing parenthesis is full-width and takes two bytes, the opening one takes
// one.
inline constexpr SjisText NAME_RESCAN{u8"リスト再検索 (ｾｸｼｮﾝ:全検索/ｱｲﾃﾑ:ｾｸｼｮﾝONLY）"};
inline constexpr SjisText NAME_SORT_KIND{u8"ソート種別切替え"};
inline constexpr SjisText NAME_LIST_SELECT{u8"リスト選択"};
inline constexpr SjisText NAME_DRIVE_SELECT{u8"ドライブ選択"};
inline constexpr SjisText NAME_FORUM_FORMAT{u8"フォーラム表示形式切り替え"};
inline constexpr SjisText NAME_COLUMNS{u8"ファイル表示列切り替え"};
inline constexpr SjisText NAME_TAG{u8"タグ指定（ﾄｸﾞﾙ）"};
inline constexpr SjisText NAME_TAG_ALL{u8"全タグ指定（ﾄｸﾞﾙ）"};
inline constexpr SjisText NAME_DELETE_ITEM{u8"アイテム削除"};
inline constexpr SjisText NAME_DELETE_FILE{u8"ファイル削除"};
inline constexpr SjisText NAME_COPY{u8"ファイルコピー"};
inline constexpr SjisText NAME_MOVE{u8"ファイル移動"};
inline constexpr SjisText NAME_DOS{u8"ＤＯＳコマンド"};
inline constexpr SjisText NAME_HELP{u8"ヘルプ"};
inline constexpr SjisText NAME_QUIT{u8"終了"};

// Start-up: configuration reader, command line and banner.
inline constexpr SjisText MSG_CFG_NOT_FOUND{u8"File Not Found [%s]\n"};
// Takes a string, an int and a string, in that order, as the syntax error below does; a changed
// placeholder must be matched in the call that fills it.
inline constexpr SjisText MSG_CFG_SECTION_ERROR{u8"%s(%d) Section Error [%s]\n"};
inline constexpr SjisText MSG_CFG_SYNTAX_ERROR{u8"%s(%d) Syntax Error!! [%s]\n"};
// The escape sequences turn the text green and back to the default; they add 9 bytes to size()
// that take up no column. The reset comes before the line feed, so the next line starts in the
// normal colour.
inline constexpr SjisText MSG_OPTION_ERROR{u8"\x1b[32m起動ｵﾌﾟｼｮﾝの指定ﾐｽです\x1b[0m\n"};
inline constexpr SjisText MSG_PRESS_ANY_KEY{u8"何かキーを押してください\n"};
// The version literal is joined in at compile time, so the banner and TEXT_LIST_VERSION change
// together with TOVA_VERSION_TEXT.
inline constexpr SjisText TEXT_BANNER{
    u8"TOVA Ver " TOVA_VERSION_TEXT u8" - ログ閲覧リストシェル & ファイラー for Linux terminals\n"};
inline constexpr SjisText TEXT_USAGE_1{u8"Usage: TOVA [/Aname../D../S/Q] [/L] [/Ccfg file]\n"};
inline constexpr SjisText TEXT_USAGE_2{u8"       /Aname    - マクロ自動実行モードに指定\n"};
// The usage line has always shown /D, which no TOVA takes.
inline constexpr SjisText TEXT_USAGE_D{
    u8"       /D..      - 使えません（起動ｵﾌﾟｼｮﾝの指定ﾐｽになります）\n"};
inline constexpr SjisText TEXT_USAGE_3{u8"       /S        - 自動実行時の画面サイレントモード指定\n"};
inline constexpr SjisText TEXT_USAGE_4{u8"       /Q        - 自動実行後にTOVAを終了させる指定\n"};
inline constexpr SjisText TEXT_USAGE_5{
    u8"       /L        - ログ閲覧ﾓｰﾄﾞでリスト選択ﾓｰﾄﾞ起動（通常は、先頭のﾃﾞﾌｫﾙﾄﾘｽﾄを利用する）\n"};
inline constexpr SjisText TEXT_USAGE_6{u8"       /Ccfgfile - 指定CFGﾌｧｲﾙで起動する\n"};
// A /C path on the host that cannot be taken (the argument as given).
inline constexpr SjisText MSG_CFG_OFF_DRIVES{
    u8"Not On A Drive [%s]: no drive of TOVA_DRIVES holds it (%s)\n"};
// Takes two strings, then two ints: the argument, its DOS form, that form's length and the limit,
// which SharedState::cfg_path with its 64 bytes puts at 63.
inline constexpr SjisText MSG_CFG_PATH_TOO_LONG{
    u8"Path Too Long [%s]: its DOS form %s has %d characters, more than the %d of a "
    u8"configuration path\n"};
inline constexpr SjisText MSG_CFG_NO_HOME{u8"Cannot Expand [%s]: HOME is not set\n"};
inline constexpr SjisText MSG_CFG_TILDE_USER{u8"Cannot Expand [%s]: only ~ and ~/ stand for HOME\n"};
// --help and -h: what each program takes, then what both share.
inline constexpr SjisText TEXT_HELP_TOVA{
    u8"Usage: tova [/Aname [/S] [/Q]] [/L] [/F] [/Ccfgfile]\n"
    u8"       tova --new NAME DIR\n"
    u8"The list shell: the sections and items of a log archive, and the tools\n"
    u8"that TOVA.CFG runs on them. Start it as \"tovarun tova\" so that it hands\n"
    u8"its commands over and comes back where it was.\n"
    u8"\n"
    u8"An option is a letter after / or -, in either case, with its value right\n"
    u8"after the letter (/Cmy.cfg, -amenu).\n"
    u8"  /Aname      call the macro (name of [MCR] at start (name: at most 62 bytes)\n"
    u8"  /S          with /A: no screen until the macro has run\n"
    u8"  /Q          with /A: end after the macro instead of showing the list\n"
    u8"  /L          begin with the list selection instead of the first list\n"
    u8"  /F          hand over to the filer tovad at once, in the current directory\n"
    u8"  --new NAME DIR  write a TOVA.CFG and a list file for the archive in DIR\n"};
// Ends inside the option list, without a blank line, so that TEXT_HELP_SHARED can go on with /C.
// Only the text for tova lists /F and --new.
inline constexpr SjisText TEXT_HELP_TOVAD{
    u8"Usage: tovad [/Aname [/S] [/Q]] [/L] [/Ccfgfile]\n"
    u8"The filer: a directory browser with tags, sorting and drive selection,\n"
    u8"whose delete, copy and move keys run the macros DEL, COPY and MOVE of\n"
    u8"TOVA.CFG.\n"
    u8"\n"
    u8"An option is a letter after / or -, in either case, with its value right\n"
    u8"after the letter (/Cmy.cfg, -amenu).\n"
    u8"  /Aname      call the macro (name of [MCR] at start (name: at most 62 bytes)\n"
    u8"  /S          with /A: no screen until the macro has run\n"
    u8"  /Q          with /A: end after the macro instead of showing the files\n"
    u8"  /L          taken as tova takes it; the filer itself shows no lists\n"};
// Opens with an option line and so belongs straight after a program's own text. The 63 characters
// and the exit codes are plain words here: a change of cfg_path's size or of an exit code must be
// made here too.
inline constexpr SjisText TEXT_HELP_SHARED{
    u8"  /Ccfgfile   read this TOVA.CFG instead of looking for one: a DOS path\n"
    u8"              (D:\\LOGS\\TOVA.CFG, or one relative to the current directory)\n"
    u8"              or a host path that begins with / or ~ and lies on a drive;\n"
    u8"              its DOS form has at most 63 characters\n"
    u8"  /?          the original usage text\n"
    u8"  -h, --help  this help (also /H)\n"
    u8"  --version   the version line\n"
    u8"The /D.. of the original usage line is no option.\n"
    u8"\n"
    u8"TOVA.CFG is the file that /C names; without /C it is looked for in the\n"
    u8"current directory, then in each directory of PATH that lies on a drive.\n"
    u8"\n"
    u8"Environment:\n"
    u8"  TOVA_DRIVES    the drive map, LETTER=HOSTDIR pairs joined by \";\" such as\n"
    u8"                 C=/home/ann/logs;D=/srv/bbs (unset: C is $HOME, Z is /)\n"
    u8"  PATH           where TOVA.CFG and the programs of commands are looked for\n"
    u8"  TMP, TMPDIR    where the work data's temporary file goes (else /tmp)\n"
    u8"  COMSPEC        the command interpreter of command lines (else /bin/sh)\n"
    u8"  TOVA_AMBIGUOUS_WIDTH  1 or 2, the columns the terminal gives ambiguous\n"
    u8"                 characters (unset: the terminal is asked)\n"
    u8"  TOVA_LISTENER  a FIFO or socket that gets the text of the screen\n"
    u8"\n"
    u8"Exit status: 0 a normal end (and /?, --help, --version), 1 no terminal or\n"
    u8"no memory, 2 a bad option, 255 a configuration that cannot be read\n"
    u8"(TOVA.CFG, the drive map, the /C path).\n"};

// List shell: list model, list file, list selection and section building.
inline constexpr SjisText MSG_LIST_NOT_FOUND{u8"リストファイルが見つかりません"};
inline constexpr SjisText MSG_LIST_TYPE_MISSING{u8"タイプ指定未定義の行があります"};
inline constexpr SjisText MSG_LIST_TYPE_UNKNOWN{u8"タイプ指定に未定義文字の行があります"};
inline constexpr SjisText MSG_LIST_TOO_MANY{u8"リスト数が最大値を超えています"};
inline constexpr SjisText MSG_LIST_PATH_TOO_LONG{u8"パス名が長すぎる行があります"};
inline constexpr SjisText MSG_LIST_LOADING{u8"リストファイル読み込み中"};
inline constexpr SjisText MSG_ITEMS_FULL{u8"登録可能数を超えました"};
inline constexpr SjisText MSG_UPDATE_BOARD_FILE{u8"看板ファイルを更新してください"};
inline constexpr SjisText MSG_ENV_NOT_SET{u8"環境変数がセットされていません"};
inline constexpr SjisText TITLE_LIST_SELECT{u8"《リスト選択》"};
inline constexpr SjisText TEXT_DELETED_ITEM{u8"--- DELETEED ----"};
inline constexpr SjisText TEXT_FORUM_BANNER{u8" 《《《  掲示板  》》》"};

// Text screen.
inline constexpr SjisText MSG_TERMINAL_TOO_SMALL{
    u8"端末の大きさが足りません（80桁×20行以上が必要です。いまは%d桁×%d行です）\n"};
// Needs a real string even when TERM is unset: getenv gives null then, and %s on a null pointer is
// undefined.
inline constexpr SjisText MSG_TERMINAL_UNUSABLE{u8"この端末は使えません（TERM=%s）\n"};
inline constexpr SjisText MSG_NO_TERMINAL{
    u8"端末から起動してください（入力と出力が端末ではありません）\n"};

// Process handoff: running commands and the work-data store.
inline constexpr SjisText MSG_COMMAND_NOT_FOUND{u8"実行するコマンドが見つかりません"};
inline constexpr SjisText MSG_PRESS_ANY_KEY_AFTER{u8"何かキーを押してください"};  // no line end
inline constexpr SjisText MSG_EMS_FREE_FAILED{u8"ＥＭＳの解放に失敗しました"};
// Tells the user that the run goes on from a fresh start, and ends its line, unlike the three
// texts above.
inline constexpr SjisText MSG_WORK_DATA_LOST{
    u8"作業データを復元できませんでした。初期状態から始めます\n"};

// Command layer: macros.
inline constexpr SjisText MSG_MACRO_CANNOT_RUN{u8"マクロを実行できません"};
inline constexpr SjisText MSG_MACRO_NOT_FOUND{u8"該当するマクロが見つかりません"};
inline constexpr SjisText MSG_MACRO_TOO_LONG{u8"マクロが長過ぎます"};
inline constexpr SjisText MSG_MACRO_NAME_TOO_LONG{u8"マクロ名が長過ぎます"};
inline constexpr SjisText MSG_MACRO_LINE_TOO_LONG{u8"マクロの行が長過ぎます"};
inline constexpr SjisText TITLE_MESSAGE{u8">Message"};
inline constexpr SjisText TITLE_HISTORY{u8"[ ﾋｽﾄﾘ選択 ]"};

// List shell: list screen and main loop.
inline constexpr SjisText TEXT_LIST_TITLE_FORMAT{u8" TOVA  Ver%-6.6s "};
// Needs the u8 literal: a plain one is const char*, which does not convert to const char8_t*. Put
// through the %-6.6s of the format above, 1.01 gains two blanks, for a title of 10 + 6 + 1 = 17
// bytes; a seventh character would be cut off.
inline constexpr SjisText TEXT_LIST_VERSION{TOVA_VERSION_TEXT};
inline constexpr SjisText TEXT_LIST_MAKER_NOTICE{u8"for Linux terminals"};
// The four marks take two bytes each, so one can replace another without moving what follows.
inline constexpr SjisText MARK_PRESENT{u8"○"};
inline constexpr SjisText MARK_NEW{u8"◎"};
inline constexpr SjisText MARK_ALT{u8"◇"};
inline constexpr SjisText MARK_NEW_ALT{u8"☆"};
inline constexpr SjisText MSG_DELETE_WITH_TAGS{u8"タグ指定されている場合は削除できません"};
inline constexpr SjisText MSG_DELETE_CONFIRM{u8"削除していいですか？"};
// A beginning only: the parenthesis stays open and the blank separates what is appended.
inline constexpr SjisText TEXT_DOS_COMMAND{u8"(DOS "};
// Takes one string, the editor command; $< goes out as it stands. With the 63 characters Settings
// allows, the result needs 63 + 3 + 1 = 67 bytes.
inline constexpr SjisText TEXT_EDITOR_TAGGED_FORMAT{u8"%s $<"};
inline constexpr SjisText TEXT_EDITOR_FORMAT{u8"%s %s"};

// File operations: what a copy could not do (the name on its own row).
inline constexpr SjisText MSG_CANNOT_READ{u8"ファイルが読めません"};
// MSG_CANNOT_CREATE_TARGET is about making the file, this one about putting bytes into it.
inline constexpr SjisText MSG_CANNOT_WRITE{u8"書き込めません"};

// Filer: the log-browser key where neither the log browser nor the list
// shell is there to start.
inline constexpr SjisText MSG_NO_LOG_BROWSER{
    u8"TOVAL.EXE（toval）も TOVA.EXE（tova）も PATH に見つかりません"};

}  // namespace text
