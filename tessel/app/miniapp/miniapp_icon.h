// The square icon of a mini-app: its picture, or its glyph in the display face.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "shared/models/miniapp_models.h"

class ApiClient;

class MiniAppIcon : public Gtk::Box {
 public:
  MiniAppIcon(const models::MiniAppCard& card, const ApiClient& client, int side);
  // The picture's address; none when the glyph shows.
  const std::optional<std::string>& picture() const { return picture_; }
  // The glyph shown when there is no picture.
  const std::string& glyph() const { return glyph_; }

 private:
  std::optional<std::string> picture_;
  std::string glyph_;
};
