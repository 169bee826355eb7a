// 全部小程序, one mini-app's page and the report sheet; a catalogue row.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/miniapp/catalog_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;
namespace lazy_list {
class LazyList;
}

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
  // What a redraw put in the list.
  struct Shown {
    std::vector<std::pair<std::optional<std::string>, std::string>> chips;
    std::optional<std::string> filter;
    miniapp::CatalogState::Body body = miniapp::CatalogState::Body::spinner;
    std::vector<models::MiniAppCard> cards;
    std::string text, sortRule;  // the error or empty text; the catalogue's rule
  };
  void redraw();
  Gtk::Widget* chipRow();
  Gtk::Widget* row(size_t i);

  PageContext ctx_;
  std::shared_ptr<miniapp::CatalogState> state_;
  Gtk::Box& column_;
  KvField* search_ = nullptr;
  Gtk::Box* searchRow_ = nullptr;
  Gtk::Widget* clear_ = nullptr;
  lazy_list::LazyList* list_ = nullptr;
  std::shared_ptr<const Shown> shown_ = std::make_shared<Shown>();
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
