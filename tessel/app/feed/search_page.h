// The merchant search page: the field in the app bar; suggestions, the idle view of
// history and hot keywords, or the results with their sort and filter bar.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/feed/search_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

class SearchPage : public Gtk::Box {
 public:
  SearchPage(std::shared_ptr<feed::SearchState> state, PageContext ctx);
  ~SearchPage() override;
  feed::SearchState& state() { return *state_; }
  Gtk::Entry& field() { return *field_; }
  // Puts a text in the field and searches it.
  void search(const std::string& text);
  Task<void> openFilterSheet();
  // The app bar holding the field (the page frame takes it).
  Gtk::Widget* appBar() const { return bar_; }

 private:
  void redraw();
  Gtk::Widget* suggestList();
  Gtk::Widget* idleView();
  Gtk::Widget* sortFilterBar();
  Gtk::Widget* results();
  Gtk::Widget* chipWrap(const std::vector<std::string>& texts);

  std::shared_ptr<feed::SearchState> state_;
  PageContext ctx_;
  Gtk::Entry* field_ = nullptr;
  Gtk::Widget* bar_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  Gtk::Box* body_ = nullptr;
  bool settingText_ = false;
  sigc::connection changed_;
  LifeToken life_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

namespace search_page {
// The page in its frame, ready to push.
Gtk::Widget* create(const PageContext& ctx, double lat, double lng);
}  // namespace search_page
