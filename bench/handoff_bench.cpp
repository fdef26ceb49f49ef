// One handoff as whole processes: the program saves full tables, ends, the
// launcher runs `true`, starts the program again and it restores them;
// beside a bare start of the same program and a bare `tovarun true`; and
// the round trip with the PATH as it is beside one whose only directory
// holds the command, in turns, as the median of the paired ratios.
//
// The program is the test helper tova_requester (built with the tests), so
// this measures the handoff without a screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

std::string build_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().parent_path().string();
}

const std::string BUILD = build_dir();
const std::string TOVARUN = BUILD + "/tovarun";
const std::string REQUESTER = BUILD + "/test_helpers/tova_requester";

// The directory that holds `true` on the PATH as it is: the first of its
// entries to have it, as the command search finds it.
std::string true_directory() {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "";
  for (size_t i = 0; i <= list.size();) {
    size_t j = std::min(list.find(':', i), list.size());
    std::string dir = list.substr(i, j - i);
    if (!dir.empty() && std::filesystem::exists(dir + "/true")) return dir;
    i = j + 1;
  }
  return "/usr/bin";
}

host_process::Options requester_options(const char* script) {
  host_process::Options options;
  options.working_dir = std::filesystem::temp_directory_path().string();
  // The largest tables the stream can hold: 12 pages.
  options.set_environment = {{"TOVA_REQUESTER_SCRIPT", script},
                             {"TOVA_REQUESTER_SMAX", "585"},
                             {"TOVA_REQUESTER_IMAX", "819"}};
  options.unset_environment = {"TOVA_REQUESTER_LOG", "TOVA_DRIVES"};
  return options;
}

void run_or_skip(benchmark::State& state, const std::vector<std::string>& argv,
                 const host_process::Options& options) {
  if (!std::filesystem::exists(argv[0])) {
    state.SkipWithError(("missing " + argv[0] + " (build the tests first)").c_str());
    return;
  }
  for (auto _ : state) {
    host_process::Result r = host_process::run(argv, options);
    if (host_process::status_code(r) != 0) {
      state.SkipWithError("the program failed");
      return;
    }
  }
}

void BM_BareTovarunTrue(benchmark::State& state) { run_or_skip(state, {TOVARUN, "/bin/true"}, {}); }

void BM_BareProgramStart(benchmark::State& state) {
  run_or_skip(state, {REQUESTER}, requester_options("end:0"));
}

void BM_HandoffRoundTripEms(benchmark::State& state) {
  run_or_skip(state, {TOVARUN, REQUESTER}, requester_options("run:true\nend:0"));
}

void BM_HandoffRoundTripFile(benchmark::State& state) {
  run_or_skip(state, {TOVARUN, "-e", "0", REQUESTER}, requester_options("run:true\nend:0"));
}

double seconds_of(const std::vector<std::string>& argv, const host_process::Options& options,
                  bool* ok) {
  auto start = std::chrono::steady_clock::now();
  host_process::Result r = host_process::run(argv, options);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (host_process::status_code(r) != 0) *ok = false;
  return took.count();
}

// Each iteration one round trip with the full PATH and one with PATH holding
// only the command's directory; the time is the full PATH's, the counter the
// median ratio of each pair.
void BM_HandoffRoundTripFullAgainstOneDirectoryPath(benchmark::State& state) {
  if (!std::filesystem::exists(REQUESTER)) {
    state.SkipWithError(("missing " + REQUESTER + " (build the tests first)").c_str());
    return;
  }
  const char* path = std::getenv("PATH");
  host_process::Options full = requester_options("run:true\nend:0");
  full.set_environment.emplace_back("PATH", path ? path : "");
  host_process::Options one = requester_options("run:true\nend:0");
  one.set_environment.emplace_back("PATH", true_directory());
  std::vector<double> ratios;
  bool ok = true;
  for (auto _ : state) {
    double a = seconds_of({TOVARUN, REQUESTER}, full, &ok);
    state.PauseTiming();
    double b = seconds_of({TOVARUN, REQUESTER}, one, &ok);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the program failed");
      return;
    }
    ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty()) state.counters["full_per_one_dir"] = ratios[ratios.size() / 2];
}

}  // namespace

BENCHMARK(BM_BareTovarunTrue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareProgramStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandoffRoundTripEms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandoffRoundTripFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandoffRoundTripFullAgainstOneDirectoryPath)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_MAIN();
