/*
 * Reads tags and badges from loosely shaped JSON. A list of the wrong type counts as empty and
 * unusable elements are skipped one by one, so a bad entry does not cost the good ones.
 */
#include "shared/models/tags_badges.h"

namespace chat {

using namespace lenient;

ProfileBadge ProfileBadge::fromJson(const Json& value) {
  const Json& v = asMap(value);
  ProfileBadge b;
  b.key = _str(at(v, "key"));
  b.name = _str(at(v, "name"));
  b.icon = _str(at(v, "icon"));
  b.condition = _str(at(v, "condition"));
  b.hidden = flag(at(v, "hidden"));
  // A badge without this flag counts as earned, while both hidden flags are read without a default
  // of true.
  b.earned = flag(at(v, "earned"), true);
  b.defaultHidden = flag(at(v, "default_hidden"));
  return b;
}

TagsBadges TagsBadges::fromJson(const Json& user) {
  const Json& v = asMap(user);
  TagsBadges t;
  if (const Json& tags = at(v, "tags"); tags.is_array()) {
    for (const auto& e : tags)
      if (e.is_string() && !e.get_ref<const std::string&>().empty()) t.tags.push_back(e.get<std::string>());
  }
  t.tagsHidden = flag(at(v, "tags_hidden"));
  if (const Json& badges = at(v, "badges"); badges.is_array()) {
    for (const auto& e : badges)
      if (e.is_object() && at(e, "key").is_string()) t.badges.push_back(ProfileBadge::fromJson(e));
  }
  return t;
}

}  // namespace chat
