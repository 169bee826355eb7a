// The strip above the feed while it is pulled down: up to four mini-app icons and what
// letting go does.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "shared/models/miniapp_models.h"

class MiniAppsPeek : public Gtk::Box {
 public:
  MiniAppsPeek(double pull, const std::vector<models::MiniAppCard>& cards);
};
