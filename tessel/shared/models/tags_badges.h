// A user's public tags and earned badges, as profiles and chat user records carry them.
#pragma once

#include <string>
#include <vector>

#include "shared/models/chat_lenient.h"

namespace chat {

using Json = lenient::Json;

struct ProfileBadge {
  std::string key, name, icon, condition;
  bool hidden = false;
  bool earned = true;
  bool defaultHidden = false;
  static ProfileBadge fromJson(const Json& v);
};

struct TagsBadges {
  std::vector<std::string> tags;
  bool tagsHidden = false;
  std::vector<ProfileBadge> badges;
  static TagsBadges fromJson(const Json& user);
  bool isEmpty() const { return tags.empty() && badges.empty(); }
};

}  // namespace chat
