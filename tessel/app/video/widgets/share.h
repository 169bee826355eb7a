// The share flow of a video: to chats, to the forum (when the server enabled it), the link
// to the clipboard, or "更多"; then, signed in, the share is reported and the card's count
// follows the server's.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/api.h"
#include "app/video/models.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace share {

// The video's link on the service's web site; none when the id cannot be one path segment.
std::optional<std::string> videoLink(const std::string& vid);
// The sheet's choices in order: "chat", "forum" (only when the enabled channels list it),
// "link", "other".
std::vector<std::string> shareChoices();

// The whole flow from `context`; `card` gets the new share count.
Task<void> shareVideo(PageContext ctx, Gtk::Widget& context, video::VideoApi api, std::shared_ptr<video::VideoCard> card);

}  // namespace share
