// Round avatars of chats and users (a picture over the name's lettered tone, the Saved
// chat's bookmark, the online dot) and the icon avatars of fixed service rows.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "shared/kit/avatar_url.h"

class KvPicture;

namespace chat {

class ChatAvatar : public Gtk::Overlay {
 public:
  ChatAvatar(const std::string& title, const std::string& photo, double size, bool online = false, bool saved = false);
  const std::string& url() const { return url_; }
  // Another chat's face in place, at the same size and with the same online dot: a row
  // turned to another chat keeps its avatar.
  void show(const std::string& title, const std::string& photo, bool saved = false);

 private:
  void fill(const std::string& title, const std::string& photo, bool saved);
  double size_;
  bool saved_ = false;
  std::string url_;
  KvPicture* picture_ = nullptr;  // none for the Saved chat
  Gtk::Widget* mark_ = nullptr;   // the Saved chat's bookmark
};

class IconAvatar : public Gtk::Overlay {
 public:
  // `child` (owned) wins over `icon`.
  IconAvatar(const std::string& icon, Gtk::Widget* child, double size, bool highlight);
};

}  // namespace chat
