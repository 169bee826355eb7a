// The video pages the navigation helpers and the tab open, in their least form: a titled
// page each, holding what it was opened with. The personal and upload screens grow here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/task.h"
#include "shared/kit/responsive.h"

class PageContext;

namespace video_me_page {
// Asks for sign-in, then pushes the personal video page and waits for it to close.
Task<void> openVideoMe(PageContext ctx);
}  // namespace video_me_page
