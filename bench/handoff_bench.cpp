// One handoff as whole processes: the program saves full tables, ends, the
// launcher runs `true`, starts the program again and it restores them;
// beside a bare start of the same program and a bare `tovarun true`.
//
// The program is the test helper tova_requester (built with the tests), so
// this measures the handoff without a screen.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_BareTovarunTrue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareProgramStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandoffRoundTripEms)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandoffRoundTripFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
