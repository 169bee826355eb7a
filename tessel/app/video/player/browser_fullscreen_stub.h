// The browser's full-screen hooks. Only a build that runs in a browser has them; here the
// requests complete at once and the exit hook never fires.
#pragma once

#include <functional>

#include "runtime/task.h"

namespace video::browser_fullscreen_stub {

Task<void> requestBrowserFullscreen();
Task<void> exitBrowserFullscreen();
// Registers `onExit` for the browser leaving full screen; the result cancels it.
std::function<void()> onBrowserFullscreenExit(std::function<void()> onExit);

}  // namespace video::browser_fullscreen_stub
