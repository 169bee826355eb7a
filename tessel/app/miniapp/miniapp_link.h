// Mini-app links: /m/<app id>[?startapp=<parameter>][&v=trial], as a bare route name or
// a full link of any origin. The landing page itself comes with the mini-app area.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a mini-app link names.
struct MiniAppLink {
  std::string appId;                      // "kv" and 16 lower-case hexadecimal digits
  std::optional<std::string> startParam;  // 1 to 64 of A-Z a-z 0-9 _ -
  bool trial = false;                     // v=trial
  bool operator==(const MiniAppLink&) const = default;
};

class MiniAppLinkPage {
 public:
  // The link's app id, start parameter and trial flag; none for anything that is not a
  // mini-app link. A start parameter of the wrong form drops only the parameter.
  static std::optional<MiniAppLink> parse(std::string_view uri);
};
