/*
 * Holds one process-wide state notifier, built on the first call to state() so start-up order does
 * not matter.
 */
#include "runtime/lifecycle.h"

namespace lifecycle {

const char* nameOf(State s) {
  switch (s) {
    case State::resumed: return "resumed";
    case State::inactive: return "inactive";
    case State::hidden: return "hidden";
    case State::detached: return "detached";
  }
  return "?";
}

Notifier<State>& state() {
  static Notifier<State> s(State::resumed);
  return s;
}

}  // namespace lifecycle
