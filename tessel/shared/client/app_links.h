// The areas' handlers of links of the service's web origin (forum, music, ...): each area
// registers its own at install; the chat's link opener asks them before its own routes.
#pragma once

#include <string>
#include <vector>

#include "runtime/task.h"

class PageContext;

namespace links {

// An area's handler: true when it handled the link. A plain function, so the same
// handler registered twice is recognised.
using Handler = Task<bool> (*)(PageContext ctx, std::string uri);

// Appends `handler` unless it is already registered; kept for the whole run.
void registerAppLinkHandler(Handler handler);
const std::vector<Handler>& moduleHandlers();

}  // namespace links
