// The video area's page entries that chat links and rows open, until that area lands:
// the video page (a titled stand-in under the route "/v/<id>") and the interactions inbox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/chat/placeholders/chat_pages.h"
#include "runtime/task.h"

namespace nav {
// Pushes the video page of `id` ("sv" form); yields when it is closed. `partIdx` is 0-based.
Task<void> openVideo(Gtk::Widget& context, std::string id, std::optional<int> partIdx = std::nullopt,
                     std::optional<int64_t> commentId = std::nullopt, std::optional<int64_t> rootCommentId = std::nullopt);
}  // namespace nav

class VideoNotificationsPage : public chat_placeholders::TitledPage {
 public:
  VideoNotificationsPage();
};
