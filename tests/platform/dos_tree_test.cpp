// The workers of a tree delete belong to the run that started them.
#include "platform/dos_tree.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "host_tree.h"
#include "platform/dos.h"
#include "platform/run_state.h"
#include "support/forked_child.h"

namespace {

int threads_of_process() {
  int n = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (dirent* d = readdir(tasks))
    if (d->d_name[0] != '.') ++n;
  closedir(tasks);
  return n;
}

// Every file of C:\MANY removed through the batch of its search, each
// handed on to the workers: true when they were all asked for.
bool delete_files_with_workers() {
  dos::hand_on_every_removal(true);
  dos::FindRecord rec;
  if (dos::find_first("C:\\MANY\\*.*", dos::ATTR_KIND_ONLY, &rec) != dos::OK) return false;
  dos::RemovalBatch batch(rec, nullptr);
  if (!batch.usable()) return false;
  bool asked = true;
  do {
    if (rec.name[0] != '.') asked = batch.remove(rec) && asked;
  } while (dos::find_next(&rec) == dos::OK);
  batch.close();
  return asked;
}

void make_files(const HostTree& t) {
  for (int i = 0; i < 40; ++i) t.file("c/MANY/F" + std::to_string(i) + ".TXT", "x");
}

bool empty_directory(const std::string& host) {
  DIR* dir = opendir(host.c_str());
  if (dir == nullptr) return false;
  bool empty = true;
  while (dirent* d = readdir(dir))
    if (d->d_name[0] != '.') empty = false;
  closedir(dir);
  return empty;
}

TEST(DosTreeWorkers, EndWithTheRunThatStartedThem) {
  HostTree t;
  make_files(t);
  const int before = threads_of_process();
  {
    run::Run run;
    t.map();
    ASSERT_TRUE(delete_files_with_workers());
    EXPECT_TRUE(empty_directory(t.path("c/MANY")));
    EXPECT_GT(threads_of_process(), before) << "the removals went to no worker";
  }
  EXPECT_EQ(threads_of_process(), before);
}

// A child forked while the parent's workers stand has none of their
// threads: it deletes with workers of its own, and the end of its run
// joins those and never waits for the parent's.
TEST(DosTreeWorkers, AForkedChildDeletesWithWorkersOfItsOwn) {
  HostTree t;
  make_files(t);
  auto parent_run = std::make_unique<run::Run>();
  t.map();
  ASSERT_TRUE(delete_files_with_workers());
  make_files(t);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool deleted = delete_files_with_workers() && empty_directory(t.path("c/MANY"));
    bool had_workers = threads_of_process() > 1;
    parent_run.reset();
    _exit(deleted && had_workers && threads_of_process() == 1 ? 0 : 1);
  }
  ASSERT_TRUE(forked_child_succeeds(child));
}

}  // namespace
