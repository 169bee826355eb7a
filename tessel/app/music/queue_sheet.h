// The play queue in a sheet: its length, the mode, clearing (after a confirmation), and
// one row per entry to jump to, remove, or drag by its handle to a new place. A player
// change rewrites the header and the rows' marks in place; the rows are made again only
// when the queue's order changed, and never under a row being dragged.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/music/models.h"
#include "runtime/idle_redraw.h"
#include "runtime/task.h"

class KvIcon;
class KvLabel;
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
  void redraw();
  void buildHead();
  void buildRows();
  void markRows();
  Gtk::Widget* row(const TrackRef& t, Gtk::Widget*& handle);
  int indexOf(const std::string& tid) const;
  Task<void> clear();

  MusicPlayer& player_;
  IdleRedraw redraw_;
  KvLabel* count_ = nullptr;
  KvIcon* modeIcon_ = nullptr;
  KvLabel* modeLabel_ = nullptr;
  Gtk::Widget* clear_ = nullptr;
  Gtk::Box* body_ = nullptr;
  KvReorderList* list_ = nullptr;
  // The rows as drawn: the track ids in order and each row's place mark.
  struct Row {
    std::string tid;
    Gtk::Box* lead;
    KvLabel* title;
  };
  std::vector<Row> rows_;
  bool rowsShown_ = false;
  bool deferred_ = false;  // a new order waits for the held row's release
  sigc::connection changed_;
};

namespace queue_sheet {
// Shows the queue over `context` (a bottom sheet on narrow windows, a dialog on wide
// ones); ends when it closes.
Task<void> showMusicQueue(Gtk::Widget& context, MusicPlayer& player);
}  // namespace queue_sheet

}  // namespace music
