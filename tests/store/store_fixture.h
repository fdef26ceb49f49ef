// A drive tree, work buffers of a chosen size and, when asked for, a
// launcher block with EMS attached to this process.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/handoff/store.h"
#include "common/state/launcher_block.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "common/state/work_buffers.h"
#include "launcher/launcher.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/keyboard.h"
#include "platform/launcher_link.h"
#include "support/program_state.h"
#include "support/temp_tree.h"
#include "support/test_launcher.h"

class StoreTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    tree.dir("c/a");
    tree.dir("c/b");
    tree.dir("t");
    ASSERT_TRUE(tree.map({{'C', "c"}, {'T', "t"}}));
    setenv("TMP", tree.path("t").c_str(), 1);
    unsetenv("TMPDIR");
    ASSERT_EQ(dos::change_dir("C:\\A"), dos::OK);
    // A restore that starts over waits for a key: the reset's scripted
    // keyboard, never the test's terminal.
    use_tables(10, 20);
  }
  void TearDown() override {
    detach();
    unsetenv("TMP");
  }

  void use_tables(int smax, int imax) {
    work_buffers_release();
    settings() = Settings{};
    settings().smax = static_cast<int16_t>(smax);
    settings().imax = static_cast<int16_t>(imax);
    ASSERT_EQ(work_buffers_allocate(), 0);
    work_buffers_clear();
  }

  // A launcher block of our own, as if tovarun had started us.
  void attach(uint16_t ems_pages) {
    detach();
    ASSERT_TRUE(launcher.attach(ems_pages));
    shared_state_acquire();
  }
  void detach() {
    launcher.detach();
    shared_state_acquire();
  }

  static uint8_t pattern(uint8_t seed, int buffer, size_t i) {
    return static_cast<uint8_t>(seed + buffer * 29 + i * 3);
  }
  void fill(uint8_t seed) {
    for (int b = 0; b < WORK_BUFFER_COUNT; ++b)
      for (size_t i = 0; i < work_buffer_size(b); ++i)
        settings().buffers[b][i] = pattern(seed, b, i);
  }
  bool holds(uint8_t seed) const {
    for (int b = 0; b < WORK_BUFFER_COUNT; ++b)
      for (size_t i = 0; i < work_buffer_size(b); ++i)
        if (settings().buffers[b][i] != pattern(seed, b, i)) return false;
    return true;
  }
  // What a fresh start's clearing gives, compared buffer by buffer.
  bool cleared() const {
    std::vector<std::string> now;
    for (int b = 0; b < WORK_BUFFER_COUNT; ++b)
      now.emplace_back(reinterpret_cast<const char*>(settings().buffers[b]), work_buffer_size(b));
    work_buffers_clear();
    bool same = true;
    for (int b = 0; b < WORK_BUFFER_COUNT; ++b)
      same = same && now[b] == std::string(reinterpret_cast<const char*>(settings().buffers[b]),
                                           work_buffer_size(b));
    return same;
  }

  bool ems_handle_exists() const {
    uint16_t handle = 0;
    return ems::search_handle_name(STORE_NAME, &handle) == ems::OK;
  }
  uint16_t ems_free_pages() const {
    uint16_t free_pages = 0, total = 0;
    ems::get_unallocated_pages(&free_pages, &total);
    return free_pages;
  }
  uintmax_t file_size(const std::string& relative) const {
    return std::filesystem::file_size(tree.path(relative));
  }
  // The names in a directory of the tree.
  std::vector<std::string> entries(const std::string& relative) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tree.path(relative)))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The one file that a save left in TMP, as a path in the tree ("" when
  // there is not exactly one).
  std::string stored_file() const {
    std::vector<std::string> names = entries("t");
    return names.size() == 1 ? "t/" + names[0] : "";
  }

  TempTree tree{"tova-store"};
  TestLauncher launcher;
  launcher_link::Block& block = launcher.block;
};
