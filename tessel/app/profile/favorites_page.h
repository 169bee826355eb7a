// 我的收藏: the shops the user marked, paged as the end of the list comes into view.
#pragma once

#include <memory>

#include "app/profile/favorites_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace lazy_list {
class LazyList;
}

namespace profile {

class FavoritesPage : public KvPageScaffold {
 public:
  explicit FavoritesPage(const PageContext& ctx);
  ~FavoritesPage() override;
  FavoritesState& state() { return *state_; }
  lazy_list::LazyList* list() { return list_; }

 protected:
  void on_realize() override;

 private:
  void redraw();
  Gtk::Widget* row(size_t i);

  PageContext ctx_;
  std::shared_ptr<FavoritesState> state_;
  Gtk::Box& body_;
  lazy_list::LazyList* list_ = nullptr;
  bool started_ = false;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace profile
