#include "platform/idle.h"

#include <vector>

namespace idle {
namespace {

// Filled by the services' own registrations before main().
std::vector<Task>& pending() {
  static std::vector<Task> tasks;
  return tasks;
}

}  // namespace

void add_task(Task task) { pending().push_back(task); }

bool tasks_waiting() { return !pending().empty(); }

void run_tasks() {
  std::vector<Task> tasks;
  tasks.swap(pending());
  for (Task t : tasks) t();
}

}  // namespace idle
