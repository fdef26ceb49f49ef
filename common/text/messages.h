// The system's own texts. They are written here in UTF-8 so that they can be
// read, and handed out as Shift-JIS, because screen layouts count their bytes.
#pragma once

#include <string>
#include <string_view>

namespace text {

class SjisText {
 public:
  explicit constexpr SjisText(const char8_t* utf8) : utf8_(utf8) {}
  // The Shift-JIS bytes, converted on first use.
  const char* c_str() const;
  std::string_view view() const { return c_str(); }
  size_t size() const { return view().size(); }
  operator const char*() const { return c_str(); }

 private:
  const char8_t* utf8_;
  mutable std::string sjis_;
  mutable bool ready_ = false;
};

// Each Part adds its texts below, grouped by the program area that shows them.
// Start-up and configuration.
inline const SjisText MSG_OUT_OF_MEMORY{u8"メモリが足りません\n"};
inline const SjisText MSG_BAD_KEY_SPEC{u8"ｷｰの指定がおかしいです\n"};
// Dialogs.
inline const SjisText TITLE_ERROR{u8">ｴﾗｰﾒｯｾｰｼﾞ"};
inline const SjisText TITLE_CONFIRM{u8">確認"};
inline const SjisText TITLE_SELECT{u8">選択"};
inline const SjisText HINT_ESC{u8"ESC"};
inline const SjisText HINT_CANCEL{u8":中断"};
// File operations.
inline const SjisText MSG_DRIVE_NOT_READY{u8"ドライブの準備ができていません"};
inline const SjisText MSG_DISK_FULL{u8"ディスクがいっぱいです"};

}  // namespace text
