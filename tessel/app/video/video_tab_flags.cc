/*
 * Holds one shared flag, made on first call, starting false.
 */
#include "app/video/video_tab_flags.h"

namespace video_tab {
Notifier<bool>& videoImmersive() {
  static Notifier<bool> on(false);
  return on;
}
}  // namespace video_tab
