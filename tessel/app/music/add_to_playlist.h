// Adding tracks to one of the user's own playlists: a picker of the playlists they made
// (loaded when it opens, with a retry) and "新建", which creates one and adds to it at once.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/music/models.h"
#include "runtime/result_slot.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"

namespace add_to_playlist {

// The picker's sheet content; closes `pick` with a playlist id.
class PickPlaylist : public Gtk::Box {
 public:
  PickPlaylist(int count, Returns<std::string> pick);
  ~PickPlaylist() override;
  Task<void> load();

 private:
  void draw();
  Task<void> create();
  int count_;
  Returns<std::string> pick_;
  std::optional<std::vector<music::MPlaylist>> created_;
  std::exception_ptr error_;
  Gtk::Box* body_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// True when at least one of the tracks was added; false at once for no tracks, when the
// user stays signed out, dismisses the picker or the request fails (a toast).
Task<bool> addToPlaylistSheet(PageContext ctx, Gtk::Widget& context, std::vector<std::string> tids);

}  // namespace add_to_playlist
