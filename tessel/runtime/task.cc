#include "runtime/task.h"

#include <glib.h>

#include <stdexcept>

#include "runtime/cancel_scope.h"

namespace task {
void logUnhandled(std::exception_ptr e, const char* where) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const Cancelled&) {
    // Work whose scope ended: nothing went wrong.
  } catch (const std::exception& ex) {
    g_warning("unhandled error in %s: %s", where, ex.what());
  } catch (...) {
    g_warning("unhandled error in %s", where);
  }
}
}  // namespace task
