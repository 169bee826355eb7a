// Round avatars of chats and users (a picture over the name's lettered tone, the Saved
// chat's bookmark, the online dot) and the icon avatars of fixed service rows.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "shared/kit/avatar_url.h"

namespace chat {

class ChatAvatar : public Gtk::Overlay {
 public:
  ChatAvatar(const std::string& title, const std::string& photo, double size, bool online = false, bool saved = false);
  const std::string& url() const { return url_; }

 private:
  std::string url_;
};

class IconAvatar : public Gtk::Overlay {
 public:
  // `child` (owned) wins over `icon`.
  IconAvatar(const std::string& icon, Gtk::Widget* child, double size, bool highlight);
};

}  // namespace chat
