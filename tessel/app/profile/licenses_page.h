// 证照信息: a merchant's licences as the platform reviewed them (the shop's info tab and
// the hotel page open it).
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/profile/licenses_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class ShopLicensesPage : public KvPageScaffold {
 public:
  ShopLicensesPage(const PageContext& ctx, int64_t merchantId, std::string shopName);
  ~ShopLicensesPage() override;
  const std::shared_ptr<licenses_state::LicensesState>& state() const { return state_; }

 private:
  void redraw();
  Gtk::Widget* card(const licenses_state::LicenceCard& c);

  PageContext ctx_;
  std::shared_ptr<licenses_state::LicensesState> state_;
  Gtk::Box* content_;
  IdleRedraw redraw_{[this] { redraw(); }};
  LifeToken life_;
};

namespace licenses_page {
void open(const PageContext& ctx, int64_t merchantId, std::string shopName);
}  // namespace licenses_page
