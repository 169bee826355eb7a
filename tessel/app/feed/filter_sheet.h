// The feed's filter sheet: distance, rating and minimum order as chip groups and the
// promotions toggle; the choices stay pending until "看结果".
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app/feed/feed_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"

namespace filter_sheet {

// The chosen filters after "看结果"; none when the sheet was dismissed.
Task<std::optional<feed::Filters>> show(Gtk::Widget& context, feed::Filters current);

class FeedFilterSheet : public Gtk::Box {
 public:
  FeedFilterSheet(std::shared_ptr<feed::Filters> pending, Returns<bool> result);
  const feed::Filters& pending() const { return *pending_; }

 private:
  void redraw();
  std::shared_ptr<feed::Filters> pending_;
  Returns<bool> result_;
  Gtk::Box* body_;
  IdleRedraw later_{[this] { redraw(); }};
};

}  // namespace filter_sheet
