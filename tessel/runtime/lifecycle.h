// Foreground and background of the app. The states and their order follow the
// platform's app lifecycle: resumed (shown and focused), inactive (shown, not focused),
// hidden (iconified or not shown), detached (the window is gone). "Back to the
// foreground" is resumed. The window side that feeds it is lifecycle_watch.h.
#pragma once

#include "runtime/notifier.h"

namespace lifecycle {

enum class State { resumed, inactive, hidden, detached };
const char* nameOf(State s);

// The app-wide state; starts resumed until a window is watched.
Notifier<State>& state();
inline bool foreground() { return state().value() == State::resumed; }

}  // namespace lifecycle
