// Mini-app links: /m/<app id>[?startapp=<parameter>][&v=trial], as a bare route name or
// a full link of any origin, and the landing page such a link opens.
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

class PageContext;
namespace Gtk {
class Widget;
}

class MiniAppLinkPage {
 public:
  // The landing page of `uri`: a spinner; after its first frame it checks the link and
  // the consent, restores a saved session when signed out, opens the mini-app and
  // closes itself (at once and silently when a check fails).
  static Gtk::Widget* create(const PageContext& ctx, std::string uri);

  // The link's app id, start parameter and trial flag; none for anything that is not a
  // mini-app link. A start parameter of the wrong form drops only the parameter.
  static std::optional<MiniAppLink> parse(std::string_view uri);
};
