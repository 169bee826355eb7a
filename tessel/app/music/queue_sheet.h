// The play queue in a sheet: its length, the mode, clearing (after a confirmation), and
// one row per entry to jump to, remove, or drag by its handle to a new place.
#pragma once

#include <gtkmm.h>

#include "runtime/idle_redraw.h"
#include "runtime/task.h"

class KvReorderList;

namespace music {

class MusicPlayer;

class MusicQueueSheet : public Gtk::Box {
 public:
  explicit MusicQueueSheet(MusicPlayer& player);
  ~MusicQueueSheet() override;

  // Tests: the row that would take a row dragged from `from` by `dy` px.
  int dropIndex(int from, double dy) const;

 private:
  void rebuild();
  Gtk::Widget* row(int i, Gtk::Widget*& handle);
  Task<void> clear();

  MusicPlayer& player_;
  IdleRedraw redraw_;
  KvReorderList* list_ = nullptr;
  sigc::connection changed_;
};

namespace queue_sheet {
// Shows the queue over `context` (a bottom sheet on narrow windows, a dialog on wide
// ones); ends when it closes.
Task<void> showMusicQueue(Gtk::Widget& context, MusicPlayer& player);
}  // namespace queue_sheet

}  // namespace music
