// The shop a video carries: the card of the detail page's intro and the dark chip over the
// vertical feed's picture. Both open the shop's page; a shop without an id opens nothing.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/video/models.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

class KvLabel;

namespace video {

class VideoShopCard : public Gtk::EventBox {
 public:
  VideoShopCard(PageContext ctx, Json shop, bool collab);
  // The line under the name ("视频里这家 · 1.2 公里 · 只被抽 5%").
  std::string line() const;
  std::optional<double> distance() const { return distance_; }
  bool tappable() const { return id_ != 0; }
  // What a tap on the card or its button does.
  void tap();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Task<void> locate(std::pair<double, double> shop);
  void sync();
  PageContext ctx_;
  Json shop_;
  int64_t id_;
  std::optional<double> distance_;
  KvLabel* line_ = nullptr;
  LifeToken life_;
};

class VideoShopChip : public Gtk::EventBox {
 public:
  VideoShopChip(PageContext ctx, Json shop, bool collab);
  bool tappable() const { return id_ != 0; }
  void tap();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  PageContext ctx_;
  int64_t id_;
};

}  // namespace video

namespace shop_card {
// Whether the card and chip carry "合作": the detail's shop-collab flag is true, or the
// video card's collab flag is.
bool collabOf(const video::VideoDetail& detail);
// Loads the merchant and opens its shop page; a failure is a snackbar where `context` still shows.
Task<void> openVideoShop(PageContext ctx, Gtk::Widget& context, int64_t id);
}  // namespace shop_card
