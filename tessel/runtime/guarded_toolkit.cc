#include <glibmm/exceptionhandler.h>

#include "runtime/guarded.h"

namespace guarded {

sigc::connection catchToolkitThrows() {
  // glibmm calls its handlers inside its own catch: `throw;` brings the exception back.
  return Glib::add_exception_handler([] {
    try {
      throw;
    } catch (...) {
      task::logUnhandled(std::current_exception(), "a toolkit callback");
    }
  });
}

}  // namespace guarded
