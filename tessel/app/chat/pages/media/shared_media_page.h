// "图片、文件和链接" of one chat: photos and videos as a grid, files, links and voice
// messages as lists, one tab each, each paging through the chat's messages of its kind.
#pragma once

#include <gtkmm.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>

#include "app/chat/pages/media/shared_media_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvTabBar;
namespace lazy_list {
class LazyList;
}

namespace shared_media_page {

class MediaTab;

class SharedMediaPage : public KvPageScaffold {
 public:
  SharedMediaPage(const PageContext& ctx, int64_t chatId);
  const int64_t chatId;
  // Shows tab i, building it the first time.
  void select(int i);
  int selected() const { return selected_; }
  // The tab once built, else null.
  MediaTab* tab(int i) const { return tabs_[size_t(i)]; }
  KvTabBar& tabBar() const { return *bar_; }

 private:
  PageContext ctx_;
  KvTabBar* bar_;
  Gtk::Stack* stack_;
  std::array<MediaTab*, kTabs.size()> tabs_{};
  int selected_ = 0;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;
};

// One tab: its state and whichever of error, items, spinner or "还没有" it calls for.
class MediaTab : public Gtk::Box {
 public:
  MediaTab(const PageContext& ctx, int64_t chatId, const std::string& kind);
  ~MediaTab() override;
  MediaTabState& state() const { return *state_; }
  // The grid or list once items show, else null.
  lazy_list::LazyList* list() const { return list_; }
  // Columns of the grid.
  int columns() const { return columns_; }
  // Saving from the grid's viewer: only in a chat the store knows and does not protect.
  bool savingAllowed() const;

 protected:
  void on_size_allocate(Gtk::Allocation& a) override;

 private:
  void redraw();
  Gtk::Widget* buildList();
  Gtk::Widget* gridRow(size_t row);
  Gtk::Widget* listRow(size_t i);
  size_t rowCount() const;
  void openViewer(const chat::MessagePtr& tapped);
  void openAt(const chat::ChatMessage& m);
  void openLink(const std::string& address);
  // Rows built while some of their media waited for its signature are built again once
  // the store has signed it.
  void refreshSigned();

  PageContext ctx_;
  std::shared_ptr<MediaTabState> state_;
  MediaTabState::Shows shown_ = MediaTabState::Shows::empty;
  Gtk::Widget* body_ = nullptr;
  lazy_list::LazyList* list_ = nullptr;
  size_t listedItems_ = 0;
  int columns_ = 0, cell_ = 0, width_ = 0;
  std::set<size_t> unsignedRows_;
  sigc::connection storeChanged_;
  IdleRedraw redraw_{[this] { redraw(); }};
  IdleRedraw signedRedraw_{[this] { refreshSigned(); }};
  LifeToken life_;
};

}  // namespace shared_media_page
