#include "runtime/screen_state.h"

// A state that goes without an unmount still ends what it started.
ScreenState::~ScreenState() { unmount(); }

void ScreenState::unmount() {
  if (!mounted_) return;
  mounted_ = false;
  scope_.cancel();
}
