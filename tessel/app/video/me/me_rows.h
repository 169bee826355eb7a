// The row pieces of the personal video pages: a video as a row (the video tab's row
// tile, with a control beside it and Delete as its long press) and the swipe that
// deletes a row.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/video/models.h"
#include "runtime/task.h"

class PageContext;

namespace me_rows {

struct VideoRowOpts {
  std::optional<std::string> subtitle{};  // else views and age
  Gtk::Widget* trailing = nullptr;
  std::optional<double> progress{};       // 0..1 under the cover
  std::function<void()> onTap{};          // else opens the video unless it is gone
  std::function<void()> onLongPress{};
  bool managing = false;                  // a gone video is dimmed only outside manage mode
};
Gtk::Widget* videoRow(const PageContext& ctx, const video::VideoCard& v, VideoRowOpts o);

// The row slides towards its start edge when dragged (a mouse from its end edge, or a
// touchpad's sideways scroll); let go past a third of its width, `confirm` decides: true
// keeps it out, false slides it back. The strip it uncovers is red with a white delete
// glyph at the end edge, painted behind the row, so it takes no input of its own.
class SwipeToDelete : public Gtk::Box {
 public:
  SwipeToDelete(Gtk::Widget& row, std::function<Task<bool>()> confirm);
  ~SwipeToDelete() override { *alive_ = false; }
  double offset() const { return offset_; }
  // As a drag would: slides by `dx` (negative towards the start), then lets go.
  void slideBy(double dx);
  void letGo();

 protected:
  void on_size_allocate(Gtk::Allocation& a) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void moveTo(double offset);
  Task<void> decide();
  Gtk::Widget& row_;
  std::function<Task<bool>()> confirm_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double offset_ = 0, dragFrom_ = 0;
  bool dragging_ = false, fromEdge_ = false, deciding_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace me_rows
