// "优惠券": the user's coupons, one card each, pulled down to reload.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/checkout_pages/coupons_state.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

// Declares the page that draws the coupon state, which it holds by shared pointer because a
// running load keeps a reference too.
class KvPullRefresh;
namespace lazy_list {
class LazyList;
}

class CouponsPage : public KvPageScaffold {
 public:
  explicit CouponsPage(const PageContext& ctx);
  ~CouponsPage() override;
  coupons_state::CouponsState& state() { return *state_; }
  // Null until the first successful load has built the list, as are list_ and pull_ themselves.
  KvPullRefresh* pull() { return pull_; }

 protected:
  bool on_key_press_event(GdkEventKey* e) override;

 private:
  void redraw();
  Gtk::Widget* row(size_t i);
  PageContext ctx_;
  std::shared_ptr<coupons_state::CouponsState> state_;
  Gtk::Box& body_;
  lazy_list::LazyList* list_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  bool errorShown_ = false;
};
