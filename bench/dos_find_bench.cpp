// Directory listing through the DOS find services against a plain
// readdir + fstatat walk of the same host tree.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"

namespace {

struct Tree {
  std::string root;
  Tree() {
    char pattern[] = "/tmp/tova-bench-XXXXXX";
    root = mkdtemp(pattern);
    // One large directory: 510 files and 20 subdirectories.
    std::filesystem::create_directories(root + "/big");
    for (int i = 0; i < 510; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/big/message%03d.log", i);
      std::ofstream(root + name) << "x";
    }
    for (int i = 0; i < 20; ++i)
      std::filesystem::create_directories(root + "/big/board" + std::to_string(i));
    // An archive of 200 directories with 60 files each.
    for (int d = 0; d < 200; ++d) {
      std::string dir = root + "/archive/forum" + std::to_string(d);
      std::filesystem::create_directories(dir);
      for (int f = 0; f < 60; ++f) {
        char name[64];
        std::snprintf(name, sizeof name, "/log%02d.txt", f);
        std::ofstream(dir + name) << "y";
      }
    }
    std::string error;
    if (!dos::drives_init_for_test("C=" + root, &error)) std::abort();
  }
  ~Tree() { std::filesystem::remove_all(root); }
};

Tree& tree() {
  static Tree t;
  return t;
}

// What the find record needs of every entry: attributes, date and size.
size_t plain_walk(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  DIR* d = fdopendir(fd);
  size_t n = 0;
  while (struct dirent* e = readdir(d)) {
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, 0) == 0) n += static_cast<size_t>(st.st_size + st.st_mtime % 2);
  }
  closedir(d);
  return n;
}

size_t dos_walk(const std::string& pattern) {
  dos::FindRecord rec;
  size_t n = 0;
  for (uint16_t e = dos::find_first(pattern.c_str(), 0x37, &rec); e == dos::OK;
       e = dos::find_next(&rec))
    n += rec.size + rec.date % 2;
  return n;
}

void BM_PlainBigDirectory(benchmark::State& state) {
  std::string dir = tree().root + "/big";
  for (auto _ : state) benchmark::DoNotOptimize(plain_walk(dir));
}
void BM_DosBigDirectory(benchmark::State& state) {
  tree();
  for (auto _ : state) benchmark::DoNotOptimize(dos_walk("C:\\BIG\\*.*"));
}
// The first listing of a directory after start-up, names and aliases computed.
void BM_DosBigDirectoryCold(benchmark::State& state) {
  std::string spec = "C=" + tree().root;
  for (auto _ : state) {
    std::string error;
    dos::drives_init_for_test(spec, &error);
    benchmark::DoNotOptimize(dos_walk("C:\\BIG\\*.*"));
  }
}
// The listing alone, read and named for a first search, against the
// directory read that it starts with: the difference is the naming.
void BM_DosBigDirectoryListing(benchmark::State& state) {
  std::string spec = "C=" + tree().root;
  for (auto _ : state) {
    std::string error;
    dos::drives_init_for_test(spec, &error);
    dos::FindRecord rec;
    benchmark::DoNotOptimize(dos::find_first("C:\\BIG\\*.*", 0x37, &rec));
  }
}
void BM_PlainBigDirectoryNames(benchmark::State& state) {
  std::string dir = tree().root + "/big";
  for (auto _ : state) {
    DIR* d = opendir(dir.c_str());
    size_t n = 0;
    while (struct dirent* e = readdir(d)) n += e->d_name[0];
    closedir(d);
    benchmark::DoNotOptimize(n);
  }
}
void BM_PlainArchive(benchmark::State& state) {
  std::string base = tree().root + "/archive/forum";
  for (auto _ : state)
    for (int d = 0; d < 200; ++d) benchmark::DoNotOptimize(plain_walk(base + std::to_string(d)));
}
void BM_DosArchive(benchmark::State& state) {
  tree();
  for (auto _ : state)
    for (int d = 0; d < 200; ++d)
      benchmark::DoNotOptimize(dos_walk("C:\\ARCHIVE\\FORUM" + std::to_string(d) + "\\*.*"));
}

BENCHMARK(BM_PlainBigDirectory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DosBigDirectory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DosBigDirectoryCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DosBigDirectoryListing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBigDirectoryNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DosArchive)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
