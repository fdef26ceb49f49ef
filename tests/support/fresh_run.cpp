// Every test of every test program starts a run of its own, so that no
// state of the program (windows, caches, a copy's progress) leaks from one
// test into the next.
#include <gtest/gtest.h>

#include <memory>

#include "platform/run_state.h"

namespace {

class FreshRun : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { run_ = std::make_unique<run::Run>(); }
  void OnTestEnd(const ::testing::TestInfo&) override { run_.reset(); }
  std::unique_ptr<run::Run> run_;
};

const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRun);
  return true;
}();

}  // namespace
