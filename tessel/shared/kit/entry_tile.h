// The one-line entry and settings row used in every list of entries.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shared/kit/kv_style.h"

struct KvEntryTileOpts {
  std::string icon{};                 // Material icon name; empty for none
  std::optional<std::string> value{};
  std::optional<std::string> subtitle{};
  std::optional<KvInk> valueColor{};
  Gtk::Widget* trailing = nullptr;
  std::function<void()> onTap{};
  bool dense = false;
};

class KvEntryTile : public KvTap {
 public:
  KvEntryTile(const std::string& title, KvEntryTileOpts o = {});
  bool showsChevron() const { return chevron_; }
  bool showsSubtitle() const { return subtitle_; }

 private:
  bool chevron_ = false;
  bool subtitle_ = false;
};
