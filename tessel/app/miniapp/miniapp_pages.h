// 全部小程序, one mini-app's page and the report sheet; a catalogue row.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/miniapp/catalog_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;

namespace pages {

// After sign-in, while `screen` is still shown (`shown`): the sheet; once it sent, the 4 s
// thanks. Ends when the sheet is gone.
Task<void> showMiniAppReportSheet(PageContext ctx, Gtk::Widget& screen, WeakGuard shown, models::MiniAppCard card);

}  // namespace pages

// A catalogue entry: "打开" opens the mini-app, a tap elsewhere its page.
class MiniAppRow : public Gtk::EventBox {
 public:
  MiniAppRow(const PageContext& ctx, const models::MiniAppCard& card);
};

class MiniAppCatalogPage : public KvPageScaffold {
 public:
  explicit MiniAppCatalogPage(const PageContext& ctx);
  ~MiniAppCatalogPage() override;
  miniapp::CatalogState& state() { return *state_; }
  KvField& searchBox() { return *search_; }

 protected:
  void on_realize() override;

 private:
  void redraw();
  Gtk::Widget* chipRow();

  PageContext ctx_;
  std::shared_ptr<miniapp::CatalogState> state_;
  Gtk::Box& column_;
  KvField* search_ = nullptr;
  Gtk::Box* searchRow_ = nullptr;
  Gtk::Widget* clear_ = nullptr;
  Gtk::Box* chips_ = nullptr;
  Gtk::Box* body_ = nullptr;
  bool started_ = false;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class MiniAppDetailPage : public KvPageScaffold {
 public:
  MiniAppDetailPage(const PageContext& ctx, std::string appid, models::MiniAppCard card);
  ~MiniAppDetailPage() override;
  miniapp::DetailState& state() { return *state_; }

 protected:
  void on_realize() override;

 private:
  void redraw();
  void copyLink();

  PageContext ctx_;
  std::shared_ptr<miniapp::DetailState> state_;
  Gtk::Box& column_;
  bool started_ = false;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};
