// 小程序授权与数据: one card per mini-app the user used, and the testers' switch.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/miniapp/data_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

// Keeps the page's widgets beside a shared state: redraw() rebuilds list_ from that state, and the
// card buttons call back into it.
class MiniAppDataPage : public KvPageScaffold {
 public:
  explicit MiniAppDataPage(const PageContext& ctx);
  ~MiniAppDataPage() override;
  miniapp_data::DataState& state() { return *state_; }

 protected:
  void on_realize() override;

 private:
  void redraw();
  Gtk::Widget* card(const models::MiniAppDataItem& item);
  void clear(const models::MiniAppDataItem& item, bool all);
  void exportData(const models::MiniAppDataItem& item);

  PageContext ctx_;
  std::shared_ptr<miniapp_data::DataState> state_;
  Gtk::Box& column_;
  Gtk::Box* list_ = nullptr;
  // Set at the first realize, so a second one starts no new load.
  bool started_ = false;
  LifeToken life_;
  // Declared last and so destroyed first, before the members that redraw() reads.
  IdleRedraw redraw_{[this] { redraw(); }};
};
