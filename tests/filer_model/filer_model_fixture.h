// The filer's directory table on the headless platform: drives A: and B:
// over directories of the test's tree, work buffers allocated, the filer's
// command hooks installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/command/command_hooks.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "filer/directory.h"
#include "platform/dos.h"
#include "support/program_state.h"
#include "support/temp_tree.h"

class FilerModelTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree.map({{'A', "a"}, {'B', "b"}}));
    settings().smax = 4;
    settings().imax = 4;
    ASSERT_EQ(work_buffers_allocate(), 0);
    work_buffers_clear();
    set_command_hooks(&filer_command_hooks());
  }
  void TearDown() override { dos::set_critical_error_handler(nullptr); }

  // Reads a directory as the filer does when it opens one.
  int read(const char* dos_path) {
    EXPECT_TRUE(set_filer_path(dos_path)) << dos_path;
    return read_directory();
  }

  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 0; i < entry_count(); ++i) out.emplace_back(dir_entries()[i].name);
    return out;
  }
  static int index_of(const std::string& name) {
    for (int i = 0; i < entry_count(); ++i)
      if (name == dir_entries()[i].name) return i;
    ADD_FAILURE() << name << " is not listed";
    return -1;
  }
  static int tagged_entries() {
    int n = 0;
    for (int i = 0; i < entry_count(); ++i) n += dir_entries()[i].tag == 1 ? 1 : 0;
    return n;
  }
  // Tags an entry as the tag key does: the byte and the count together.
  static void tag(int index) {
    dir_entries()[index].tag = 1;
    shared_state().tag_count = static_cast<uint16_t>(shared_state().tag_count + 1);
  }
  static int record_count() { return shared_state().item_row; }

  // count files F0000... (and dirs D0...) below the tree path.
  void fill(const std::string& rel, int files, int dirs = 0) const {
    tree.dir(rel);
    char name[16];
    for (int i = 0; i < files; ++i) {
      std::snprintf(name, sizeof name, "/F%04d", i);
      tree.file(rel + name);
    }
    for (int i = 0; i < dirs; ++i) {
      std::snprintf(name, sizeof name, "/D%d", i);
      tree.dir(rel + name);
    }
  }

  TempTree tree{"tova-filer"};
};
