// "明厨亮灶": the chip that marks a shop with or without a working kitchen camera, and
// the page with the camera's status, its live picture where this build can play it and
// the platform's notes.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/task.h"

// Dense in list rows (a green tag with a camera, the label alone without); the full form
// is an outlined stadium, tappable only with a camera and an action.
class KvKitchenCamChip : public Gtk::Box {
 public:
  KvKitchenCamChip(bool hasCamera, const std::string& label, bool dense, std::function<void()> onTap = nullptr);
  bool tappable() const { return tappable_; }

 private:
  bool tappable_ = false;
};

// The camera page: loads the record through `loader` and shows the player `player`
// builds for a non-empty stream URL.
using KitchenCamLoader = std::function<Task<nlohmann::ordered_json>()>;
using KitchenCamPlayerBuilder = std::function<Gtk::Widget*(const std::string& url)>;
Gtk::Widget* KitchenCamPage(const std::string& title, KitchenCamLoader loader, KitchenCamPlayerBuilder player);
