// Links of the service's web origin opened as screens of the app: videos, public
// usernames and their messages, invites and user cards. Other areas add handlers for
// their own paths (forum, music), asked first.
#pragma once

#include <string>
#include <vector>

#include "app/chat/chat_actions/link_paths.h"
#include "runtime/task.h"

class PageContext;

namespace links {

// An area's handler: true when it handled the link. A plain function, so the same
// handler registered twice is recognised.
using Handler = Task<bool> (*)(PageContext ctx, std::string uri);

// Opens the link inside the app when it can: true when handled (a failure reported to the
// user counts as handled), false when the caller should treat it as an outside link.
// A route that opens a page completes when that page is closed.
Task<bool> openAppLink(PageContext ctx, std::string uri);
// The invite flow: preview, then join or ask to join. Server failures reach the caller.
Task<void> openInvite(PageContext ctx, std::string code);
// Appends `handler` unless it is already registered; kept for the whole run.
void registerAppLinkHandler(Handler handler);
const std::vector<Handler>& moduleHandlers();

}  // namespace links
