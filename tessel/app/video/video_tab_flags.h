// The video tab's app-wide flag: true while it shows its immersive (vertical) feed, when
// the home draws itself in the immersive dark theme.
#pragma once

#include "runtime/notifier.h"

namespace video_tab {
Notifier<bool>& videoImmersive();
}  // namespace video_tab
