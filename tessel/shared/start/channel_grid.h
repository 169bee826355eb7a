// The channels on screen: the home grid of glyph tiles and the thin colour bar at the top
// of channel pages and order rows.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/start/channels.h"

namespace channels {
// The channel's colour in the palette in effect where `context` sits.
KvColor channelColor(const Gtk::Widget& context, std::string_view key);
}  // namespace channels

// A bar 3 px high, as wide as its parent, in the channel's colour.
class KvChannelBar : public Gtk::DrawingArea {
 public:
  explicit KvChannelBar(std::string key);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string key_;
};

// The home grid: the channels in the given order, as many columns as the width allows
// without a lone tile in the last row; `gap` between tiles and rows.
class KvChannelGrid : public Gtk::Grid {
 public:
  KvChannelGrid(std::vector<KvChannel> channels, std::function<void(const KvChannel&)> onTap, int gap = 9);
  ~KvChannelGrid() override;
  int columns() const { return columns_; }

 protected:
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  void place(int columns);
  Gtk::Widget* tile(const KvChannel& c);
  void rebuild();
  std::vector<KvChannel> channels_;
  std::function<void(const KvChannel&)> onTap_;
  int gap_;
  int columns_ = 0;
  std::vector<Gtk::Widget*> tiles_;  // ours (not managed): they move between cells
  sigc::connection theme_, pending_;
};
