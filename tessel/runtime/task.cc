#include "runtime/task.h"

#include <glib.h>

#include <stdexcept>

#include "runtime/cancel_scope.h"

namespace task {
void logUnhandled(std::exception_ptr e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const Cancelled&) {
    // Work whose scope ended: nothing went wrong.
  } catch (const std::exception& ex) {
    g_warning("unhandled error in a detached task: %s", ex.what());
  } catch (...) {
    g_warning("unhandled error in a detached task");
  }
}
}  // namespace task
