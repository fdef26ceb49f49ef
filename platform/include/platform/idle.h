// Work that makes later services faster, done while the program waits for
// the user: the keyboard runs each task once, when it has seen no key for a
// moment. A task must not show anything or ask anything.
#pragma once

namespace idle {

using Task = void (*)();
void add_task(Task task);
// The keyboard calls this when it has been idle long enough; each task runs
// once in the life of the program.
void run_tasks();
// Whether a task has yet to run, so that an idle wait must wake for it.
bool tasks_waiting();

}  // namespace idle
