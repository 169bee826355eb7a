// Links of the service's web origin opened as screens of the app: videos, public
// usernames and their messages, invites and user cards. Other areas' handlers
// (shared/client/app_links.h) are asked first.
#pragma once

#include <string>

#include "app/chat/chat_actions/invite_sheet.h"
#include "runtime/task.h"
#include "shared/client/app_links.h"
#include "shared/client/link_paths.h"

class PageContext;

namespace links {

// Opens the link inside the app when it can: true when handled (a failure reported to the
// user counts as handled), false when the caller should treat it as an outside link.
// A route that opens a page completes when that page is closed.
Task<bool> openAppLink(PageContext ctx, std::string uri);
// The invite flow: preview, then join or ask to join. Server failures reach the caller.
Task<void> openInvite(PageContext ctx, std::string code);

}  // namespace links
