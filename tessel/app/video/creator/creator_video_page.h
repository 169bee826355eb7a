// "稿件详情": the creator's own page of one upload, drawn from CreatorVideoState: header,
// reasons, the pending change, the actions, the figures with the 30-day chart, the parts
// and the review history. Closes with true after a deletion.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/video/creator/creator_video_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/result_slot.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class StatsLineChart;
class KvPullRefresh;

namespace creator_video_page {
// The palette colour of a tone.
KvInk inkOf(creator_video::Tone t);
// Pushes the page; true when it closed after the upload was deleted.
Task<bool> openCreatorVideo(PageContext ctx, std::string vid);
}  // namespace creator_video_page

class CreatorVideoPage : public KvPageScaffold {
 public:
  CreatorVideoPage(const PageContext& ctx, std::string vid, Returns<bool> result);
  ~CreatorVideoPage() override;
  creator_video::CreatorVideoState& state() { return *state_; }
  StatsLineChart& chart() { return *chart_; }
  void redrawNow() { redraw(); }

 private:
  CreatorVideoPage(const PageContext& ctx, std::string vid, Returns<bool> result, Gtk::Box* body);
  creator_video::CreatorVideoUi ui();
  void redraw();
  Gtk::Widget* content();
  Gtk::Widget* header();
  Gtk::Widget* actions();
  Gtk::Widget* pending(const creator_video::PendingCard& card);
  Gtk::Widget* statsSection();
  Gtk::Widget* partsSection();
  Gtk::Widget* decisions();

  LifeToken life_;  // first: ui() hands out its guard while the state is made
  PageContext ctx_;
  Returns<bool> result_;
  std::shared_ptr<creator_video::CreatorVideoState> state_;
  Gtk::Box& body_;
  std::unique_ptr<StatsLineChart> chart_;  // kept across redraws: it keeps its picked day
  Gtk::Overlay* overlay_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::EventBox* eater_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  Gtk::Box* column_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};
