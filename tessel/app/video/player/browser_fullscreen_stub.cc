/*
 * Gives callers awaitable no-ops: the callback passed in is dropped, and the returned canceller
 * does nothing.
 */
#include "app/video/player/browser_fullscreen_stub.h"

namespace video::browser_fullscreen_stub {

Task<void> requestBrowserFullscreen() { co_return; }

Task<void> exitBrowserFullscreen() { co_return; }

std::function<void()> onBrowserFullscreenExit(std::function<void()>) {
  return [] {};
}

}  // namespace video::browser_fullscreen_stub
