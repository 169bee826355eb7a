/*
 * Wraps the work in a GTask: a worker thread runs it and stores any exception in the shared Job,
 * then the task's callback settles the Completer that the coroutine awaits.
 */
#include "runtime/off_loop.h"

#include <gio/gio.h>

#include <exception>

namespace off_loop {

namespace {

struct Job {
  std::function<void()> work;
  std::exception_ptr error;
  Completer<> done;
};

}  // namespace

Task<void> runVoid(std::function<void()> work) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  // The task holds one reference for the worker; the callback, on the main loop, another.
  auto* forCallback = new std::shared_ptr<Job>(job);
  // GTask calls back in the main context that was current when the task was created, so runVoid
  // must start on the main loop.
  GTask* t = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<std::shared_ptr<Job>> j(static_cast<std::shared_ptr<Job>*>(data));
        if ((*j)->error) {
          (*j)->done.fail((*j)->error);
        } else {
          (*j)->done.complete();
        }
      },
      forCallback);
  g_task_set_task_data(t, new std::shared_ptr<Job>(job), [](gpointer p) { delete static_cast<std::shared_ptr<Job>*>(p); });
  g_task_run_in_thread(t, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    Job& j = **static_cast<std::shared_ptr<Job>*>(data);
    try {
      j.work();
    } catch (...) {
      // Kept for the callback, because an exception must not unwind through GLib's C frames.
      j.error = std::current_exception();
    }
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(t);
  Completer<> done = job->done;
  co_await done;
}

}  // namespace off_loop
