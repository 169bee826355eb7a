// The hotel search screen and the stay-date picker.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app/stays/stay_range.h"
#include "app/stays/stays_states.h"
#include "app/stays/stays_widgets.h"
#include "runtime/idle_redraw.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace hotel_pages {

using stay_range::fmtDate;

// The range dialog: a new range, or none when cancelled or refused ("最多连住 28 晚"
// over 28 nights, shown while `owner` is still open).
Task<std::optional<StayRange>> pickStayRange(PageContext ctx, StayRange current,
                                             std::weak_ptr<ScreenState> owner = {});

}  // namespace hotel_pages

class HotelListPage : public KvPageScaffold {
 public:
  HotelListPage(const PageContext& ctx, double lat, double lng);
  ~HotelListPage() override;
  HotelListState& state() { return *state_; }
  Gtk::Entry& queryField() { return *field_; }
  // The price sheet (tests reach it the way the chip does).
  Task<void> priceSheet();

 private:
  void redraw();
  void rebuildChips();
  Gtk::Widget* results();
  Gtk::Widget* card(const models::HotelCard& h);
  void search() { detach(state_->search()); }
  PageContext ctx_;
  std::shared_ptr<HotelListState> state_;
  Gtk::Box& column_;
  Gtk::Entry* field_ = nullptr;
  Gtk::Label* dateLabel_ = nullptr;
  Gtk::Box* chips_ = nullptr;
  Gtk::Box* results_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};
