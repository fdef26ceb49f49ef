// A list shell on a temporary drive C: with tables of a chosen size, a
// frozen clock and the list directory C:\ARC.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/encoding.h"
#include "platform/host_tree.h"
#include "shell/list_messages.h"
#include "shell/list_model.h"
#include "support/program_state.h"

class ListFixture : public ProgramStateTest {
 protected:
  void SetUp() override {
    tree_.map("c");
    tree_.dir("c/arc");
    std::strcpy(shared_state().list_dir, "C:\\ARC");
    dos::change_dir("C:\\ARC");
    use_tables(20, 200);
    freeze(2024, 6, 15, 12);
  }
  void TearDown() override { dos::set_fake_now(nullptr); }

  void use_tables(int smax, int imax) {
    settings().smax = static_cast<int16_t>(smax);
    settings().imax = static_cast<int16_t>(imax);
    ASSERT_EQ(work_buffers_allocate(), 0);
    work_buffers_clear();
    clear_lists();
  }

  static void freeze(int year, int month, int day, int hour, int minute = 0) {
    dos::FakeNow now;
    now.date = dos::Date{year, month, day, 0};
    now.time = dos::Time{hour, minute, 0, 0};
    dos::set_fake_now(&now);
  }

  // A file of the archive (below C:\ARC, host names as given), dated long
  // before the frozen today so that only the tests that say so are new.
  void file(const std::string& rel, const std::string& content = "") {
    tree_.file("c/arc/" + rel, content);
    std::string dos_rel = rel;
    for (char& c : dos_rel)
      if (c == '/') c = '\\';
    set_date(dos_rel, 2024, 1, 1);
  }
  void sjis_file(const std::string& rel, const std::string& utf8) {
    file(rel, sjis::from_utf8(utf8));
  }
  void remove(const std::string& rel) { std::remove(tree_.path("c/arc/" + rel).c_str()); }

  // Gives a file of the archive a DOS date (and noon as its time).
  void date(const std::string& dos_rel, int year, int month, int day) {
    ASSERT_TRUE(set_date(dos_rel, year, month, day)) << dos_rel;
  }
  static bool set_date(const std::string& dos_rel, int year, int month, int day) {
    std::string path = "C:\\ARC\\" + dos_rel;
    int handle = -1;
    if (dos::open(path.c_str(), dos::OPEN_READ, &handle) != dos::OK) return false;
    bool ok = dos::set_file_time(handle, dos::pack_time(12, 0, 0),
                                 dos::pack_date(year, month, day)) == dos::OK;
    dos::close(handle);
    return ok;
  }

  // Section s of the list, set up as a list-file line would.
  SectionRec& section(int s, uint8_t kind, const char* path, const char* title = "") {
    SectionRec& sec = list_sections()[s];
    sec.kind = kind;
    std::strcpy(sec.path, path);
    std::strcpy(sec.title, title);
    return sec;
  }

  static ItemRec& item(int index) { return list_items()[index]; }
  static ItemRec& view_item(const SectionRec& sec, int view, int j) {
    return list_items()[sec.view_first(view) + j];
  }

  static void set_list_flag(bool on) {
    SharedState& st = shared_state();
    st.run_flags2 =
        static_cast<uint8_t>(on ? st.run_flags2 | RUN2_LIST_FLAG : st.run_flags2 & ~RUN2_LIST_FLAG);
  }

  HostTree tree_;
};
