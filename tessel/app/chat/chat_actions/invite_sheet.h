// What the invite sheet shows of an invite link's preview.
#pragma once

#include <string>

#include "shared/client/link_paths.h"
#include "shared/models/chat_lenient.h"

namespace links {

// What the invite sheet shows of a preview reply.
struct InviteSheet {
  std::string title, photo, members, about, approvalNote, button;
  int64_t chatId = 0;
  bool isMember = false;
  bool operator==(const InviteSheet&) const = default;
};
InviteSheet inviteSheetOf(const chat::lenient::Json& preview);

}  // namespace links
