// Video search: the query field in the app bar; before a search the history and the hot
// words, after it the results of the term (videos under three filters, and people).
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvTabBar;

namespace video {

class _VideoSearchPageState;
class _ResultsState;
class _UserResultsState;

// The results of one term; a new term gets a new one with default filters.
class _Results : public Gtk::Box {
 public:
  _Results(PageContext ctx, std::string query);
  ~_Results() override;
  _ResultsState& state() { return *state_; }
  // None until the users tab was first shown.
  _UserResultsState* users() { return users_.get(); }
  void selectTab(int index);
  // The filter chip's menu: the value chosen, then the reload.
  Task<void> pickOrder();
  Task<void> pickDuration();
  Task<void> pickZone();
  Gtk::ScrolledWindow& list() { return *scroller_; }

 private:
  void redrawVideos();
  void redrawUsers();
  void redrawChips();
  // `scrolled`: the user moved the list (a failed page is retried only then).
  void checkEnd(bool scrolled);
  Gtk::Widget* tail();

  PageContext ctx_;
  std::shared_ptr<_ResultsState> state_;
  std::shared_ptr<_UserResultsState> users_;
  KvTabBar* bar_;
  Gtk::Stack* stack_;
  Gtk::Box* chips_;
  Gtk::Stack* videos_;  // below the chips: the list, or the status of an empty list
  Gtk::Box* status_;
  Gtk::ScrolledWindow* scroller_;
  Gtk::Box* rows_;
  Gtk::Box* usersBox_;
  size_t built_ = 0;  // result rows in `rows_`
  Gtk::Widget* tail_ = nullptr;
  IdleRedraw redraw_{[this] { redrawVideos(); }};
  IdleRedraw redrawUsers_{[this] { redrawUsers(); }};
  LifeToken life_;
};

class VideoSearchPage : public KvPageScaffold {
 public:
  explicit VideoSearchPage(PageContext ctx);
  ~VideoSearchPage() override;

  _VideoSearchPageState& state() { return *state_; }
  Gtk::Entry& field() { return field_; }
  // Shown while a term is searched.
  _Results* results() { return results_; }
  // What submitting the field or "搜索" does.
  void submit(const std::string& text);

 private:
  VideoSearchPage(PageContext ctx, Gtk::Box& body, Gtk::Entry& field);
  void redraw();
  Gtk::Widget* startView();

  PageContext ctx_;
  Gtk::Box& body_;
  Gtk::Entry& field_;
  std::shared_ptr<_VideoSearchPageState> state_;
  _Results* results_ = nullptr;
  std::string shown_;  // the term whose results show; empty: the start view
  sigc::connection focusOnMap_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace video
