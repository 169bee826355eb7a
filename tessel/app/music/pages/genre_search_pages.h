// The tracks of one genre, paged as the list scrolls, and the music search: the history
// chips before a query, then four result tabs keyed by the query.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/music/models.h"
#include "app/music/pages/search_state.h"
#include "shared/common/cursor_pager.h"
#include "shared/kit/page_context.h"

class KvIconButton;
class KvField;

namespace music {

class MusicPlayer;

class MusicGenrePage : public Gtk::Box {
 public:
  MusicGenrePage(const PageContext& ctx, MusicPlayer& player, std::string key, std::string name);
  ~MusicGenrePage() override;
  CursorPager<TrackRef>& pager() { return *pager_; }
  bool playAllEnabled() const;

 private:
  std::shared_ptr<CursorPager<TrackRef>> pager_;
  KvIconButton* play_ = nullptr;
};

class MusicSearchPage : public Gtk::Box {
 public:
  MusicSearchPage(const PageContext& ctx, MusicPlayer& player);
  MusicSearchState& state() { return state_; }
  // Searches the text as the search action does.
  void submit(const std::string& text);
  KvField& field() { return *field_; }

 private:
  void draw();
  Gtk::Widget* historyView();
  Gtk::Widget* resultsView();
  PageContext ctx_;
  MusicPlayer& player_;
  MusicSearchState state_;
  KvField* field_ = nullptr;
  Gtk::Box* body_ = nullptr;
  uint64_t shown_ = UINT64_MAX;  // the search whose results show
  bool filling_ = false;
};

}  // namespace music
