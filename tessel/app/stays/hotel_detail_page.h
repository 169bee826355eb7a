// One hotel for one stay range: photos, facts, position, rooms with their quotes, reviews.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

// Holds its state through a shared pointer and its body through a reference. redraw_ is declared
// last and therefore destroyed first, while the column, title and state that redraw() may use
// still exist; keep it below them when adding members.
class HotelDetailPage : public KvPageScaffold {
 public:
  HotelDetailPage(const PageContext& ctx, int64_t hotelId, StayRange range);
  ~HotelDetailPage() override;
  HotelDetailState& state() { return *state_; }
  Task<void> reviewsSheet();

 private:
  void redraw();
  Gtk::Widget* content(const models::HotelDetail& d);
  Gtk::Widget* roomCard(const models::HotelDetail& d, const models::RoomQuote& q);
  Gtk::Widget* photos(const models::HotelDetail& d);
  PageContext ctx_;
  std::shared_ptr<HotelDetailState> state_;
  Gtk::Box& column_;
  KvLabel* title_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};
