/*
 * Checks that run::state makes one object of a type per run, on first request, and that a run::Run
 * is the current run for its scope, then gives way to the one around it. The piece types carry a
 * start value or log their destructors through g_ended, which lets the tests see identity,
 * freshness and order of ending.
 */
#include "platform/run_state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Counter {
  int value = 7;
};

std::vector<std::string>* g_ended = nullptr;

template <int N>
struct Noted {
  ~Noted() {
    if (g_ended) g_ended->push_back(std::to_string(N));
  }
};

// Made while another piece is being made, and asked for again by that
// piece's end.
struct Inner {
  int value = 3;
  ~Inner() {
    if (g_ended) g_ended->push_back("inner");
  }
};
struct Outer {
  // Asking here completes Inner before Outer, so Inner ends after it and ~Outer can still read its
  // 3.
  Inner& inner = run::state<Inner>();
  ~Outer() {
    if (g_ended) g_ended->push_back("outer saw " + std::to_string(run::state<Inner>().value));
  }
};

TEST(RunState, APieceIsMadeOnceAndLastsForItsRun) {
  Counter& first = run::state<Counter>();
  first.value = 42;
  EXPECT_EQ(&run::state<Counter>(), &first);
  EXPECT_EQ(run::state<Counter>().value, 42);
}

TEST(RunState, ANewRunStartsFromFreshPiecesAndTheOldOneComesBack) {
  run::state<Counter>().value = 1;
  {
    run::Run inner;
    EXPECT_EQ(&run::current(), &inner);
    EXPECT_EQ(run::state<Counter>().value, 7);
    run::state<Counter>().value = 2;
  }
  EXPECT_EQ(run::state<Counter>().value, 1);
}

TEST(RunState, PiecesEndLastMadeFirstAndMayAskForEachOther) {
  std::vector<std::string> ended;
  g_ended = &ended;
  {
    run::Run r;
    run::state<Noted<1>>();
    run::state<Outer>();  // makes Inner first
    run::state<Noted<2>>();
  }
  // Cleared before the vector goes out of scope, since destructors of later pieces test this
  // pointer.
  g_ended = nullptr;
  // Made in the order 1, Inner, Outer, 2, and ended in reverse.
  EXPECT_EQ(ended, (std::vector<std::string>{"2", "outer saw 3", "inner", "1"}));
}

TEST(RunState, ManyKindsAndManyThreadsFindTheSamePieces) {
  run::Run r;
  Counter* seen[8] = {};
  std::vector<std::thread> threads;
  // The threads race to make the first Counter of r; each writes only its own slot, read after the
  // joins.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &run::state<Counter>(); });
  for (auto& t : threads) t.join();
  for (Counter* p : seen) EXPECT_EQ(p, seen[0]);
  // Enough kinds that their slots collide and probe on.
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (run::state<Noted<100 + I>>(), ...);
    EXPECT_TRUE(((&run::state<Noted<100 + I>>() == &run::state<Noted<100 + I>>()) && ...));
  }
  (std::make_integer_sequence<int, 120>{});
}

}  // namespace
