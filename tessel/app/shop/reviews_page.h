// The shop's reviews tab: summary with the star histogram, filter chips, and the
// reviews in pages of 20 in a list that builds only the rows in view.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/shop/reviews_state.h"
#include "runtime/idle_redraw.h"

namespace lazy_list {
class LazyList;
}

class ReviewsList : public Gtk::Box {
 public:
  ReviewsList(ApiClient& api, int64_t merchantId);
  ~ReviewsList() override;

  ReviewsState& state() { return *state_; }
  lazy_list::LazyList* list() { return list_; }
  // Asked before the list scrolls (dy > 0 is down): true takes the scroll for the page.
  std::function<bool(double dy, bool atTop)> scrollFirst;

 private:
  void redraw();
  Gtk::Widget* buildRow(size_t i);
  Gtk::Widget* overviewBlock();
  Gtk::Widget* filters();
  Gtk::Widget* tile(size_t i);
  Gtk::Widget* footer();

  ApiClient& api_;
  std::shared_ptr<ReviewsState> state_;
  lazy_list::LazyList* list_ = nullptr;
  // What the list shows: rows are rebuilt only when it changes.
  int mode_ = -1;
  // The reviews the list's rows were made for: their first page and their count.
  size_t shownFirstPages_ = 0;
  size_t shownCount_ = 0;
  // A filter chip's tap changes the state: the chips are rebuilt after it returns.
  IdleRedraw redraw_{[this] { redraw(); }};
};

namespace reviews_page {
// Paths made absolute for loading.
Gtk::Widget* photos(ApiClient& api, const std::vector<std::string>& urls);
}  // namespace reviews_page
