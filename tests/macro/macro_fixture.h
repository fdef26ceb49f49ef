// Macros of a small [MCR] section on the headless screen and the scripted
// keyboard, over the list shell's items (five files of C:\ARC\MAIL) so that
// $@ and the tags behave as in the shell. A recording program on PATH writes
// each command it is run with to rec.log.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/command/command_hooks.h"
#include "common/macro/macro.h"
#include "common/startup/command_keys.h"
#include "common/startup/key_notation.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "common/ui/colours.h"
#include "common/ui/dialogs.h"
#include "common/ui/screen.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/headless_screen.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "shell/item_codes.h"
#include "shell/list_fixture.h"
#include "shell/list_model.h"

inline std::string sj(const char* utf8) { return sjis::from_utf8(utf8); }

class MacroTest : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    tree_.dir("c/arc/MAIL");
    tree_.file("c/bin/rec", "#!/bin/sh\necho \"$*\" >> \"$REC\"\n");
    chmod(tree_.path("c/bin/rec").c_str(), 0755);
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (tree_.path("c/bin") + ":/usr/bin:/bin").c_str(), 1);
    setenv("REC", tree_.path("rec.log").c_str(), 1);
    SectionRec& mail = section(0, SECT_DIR, "MAIL");
    mail.set_view_first(0, 0);
    mail.set_view_count(0, 3);
    for (int i = 0; i < 3; ++i) {
      ItemRec& it = item(allocate_item());
      it.flags = static_cast<uint16_t>(ITEM_USED | ITEM_PRESENT);
      set_item_family(it, 1);
      std::snprintf(it.payload.dir.name, DIR_NAME_BYTES, "M%d.TXT", i);
      tree_.file("c/arc/MAIL/" + std::string(it.payload.dir.name), "");
    }
    set_command_hooks(&shell_command_hooks());
    macro::install_interpreter({read_command_key, key_spec::parse});
    keyboard::headless::reset(keyboard::headless::Shift::HeadOfInput);
    vram::use_backend(vram::Backend::Headless);
    // Framed boxes with their titles.
    for (int entry = 3; entry <= 6; ++entry)
      ui_colour_table()[entry] = ColorEntry{1, 0x0007, 0x0007, 0x0007, 0x0207, 0x0007};
    clock_line() = 0;
    fkey_line_offset() = 0;
    ASSERT_EQ(screen_start(1), 25);
    screen_mark_up();  // as the list screen does once it is drawn
    g_boxes.clear();
    dialogs_set_wait_hook(note_box);
  }
  void TearDown() override {
    unsetenv("REC");
    setenv("PATH", saved_path_.c_str(), 1);
    ListFixture::TearDown();
  }

  // The [MCR] section of C:\TOVA.CFG (lines joined with CR LF).
  void mcr(const std::vector<std::string>& lines) {
    std::string text = "[MODE]\r\n[MCR]\r\n";
    settings().mcr_pos = 15;
    for (const std::string& l : lines) text += l + "\r\n";
    tree_.file("c/TOVA.CFG", text);
    std::strcpy(shared_state().cfg_path, "C:\\TOVA.CFG");
  }

  static std::string var(const char* reference) {
    return variable_table()->slots[variable_index(reference)];
  }
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::string all = tree_.exists("rec.log") ? tree_.read("rec.log") : "";
    size_t start = 0;
    for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(all.substr(start, nl - start));
    return lines;
  }
  std::string host(const std::string& rel) const { return tree_.path("c/arc/" + rel); }

  static void tag(std::initializer_list<int> items) {
    for (int i : items) set_flag(item(i), ITEM_TAGGED, true);
    shared_state().tag_count = static_cast<uint16_t>(items.size());
  }
  static int tagged() {
    int n = 0;
    for (int i = 0; i < item_max(); ++i) n += has_flag(item(i), ITEM_TAGGED) ? 1 : 0;
    return n;
  }
  static bool running() { return shared_state().run_flags & RUN_MACRO_RUNNING; }

  // Keys the boxes and statements will read, in order.
  static void keys(std::initializer_list<uint8_t> scans) {
    for (uint8_t scan : scans) keyboard::headless::push_scan(scan);
  }
  static void esc() { keys({keys::SCAN_ESC}); }

 public:
  // The screen each time a dialog box began to wait.
  static inline std::vector<std::string> g_boxes;
  static void note_box(int) { g_boxes.push_back(headless_screen::screen_text()); }
  static bool box_said(const std::string& utf8) {
    for (const std::string& b : g_boxes)
      if (b.find(utf8) != std::string::npos) return true;
    return false;
  }

  std::string saved_path_;
};
