// The personal video pages: coins, watch history, watch later, follow lists, video
// settings, favourite folders and one folder; and the favourite picker the video page
// asks with. Signed out, each shows its sign-in prompt instead of its content.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/video/me/me_states.h"
#include "runtime/idle_redraw.h"
#include "runtime/task.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class PagedListView;
class KvSwitch;

namespace video_me {

// What the pages share: the title bar with actions that change, the body, the gate.
class MePage : public KvPageScaffold {
 public:
  ~MePage() override;

 protected:
  // `actions`: the bar's action box, which the page fills.
  MePage(const PageContext& ctx, const std::string& title, const std::string& cls, Gtk::Box* actions = newActions());
  static Gtk::Box* newActions();
  // Signed in: start() now; else the gate with `message`, and start() after a sign-in.
  void open(const std::string& message);
  virtual void start() = 0;
  void setTitle(const std::string& title);
  void setActions(const std::vector<Gtk::Widget*>& actions);
  void setBody(Gtk::Widget& w);
  void rebuildList();
  // The page's state from now on; its messages show as toasts while the page is shown.
  template <class S>
  std::shared_ptr<S> adopt(std::shared_ptr<S> s) {
    state_ = s;
    hook(*s);
    return s;
  }
  void hook(MeState& state);
  bool on_key_press_event(GdkEventKey* e) override;

  PageContext ctx_;
  Gtk::Box& body_;
  Gtk::Box* actions_;
  PagedListView* list_ = nullptr;
  std::shared_ptr<MeState> state_;
};

// "清空全部观看历史?" in the danger style; true when confirmed.
Task<bool> confirmClearHistory(Gtk::Widget& page);

class CoinsPage : public MePage {
 public:
  explicit CoinsPage(const PageContext& ctx);

 private:
  void start() override;
  Gtk::Widget* head();
  Gtk::Widget* row(size_t i);
  std::shared_ptr<CoinsState> coins_;
};

class VideoHistoryPage : public MePage {
 public:
  explicit VideoHistoryPage(const PageContext& ctx);

 private:
  void start() override;
  void redraw();
  Gtk::Widget* pauseBar();
  Gtk::Widget* entryRow(const video::HistoryEntry& e);
  Task<void> deleteByMenu(video::HistoryEntry e);
  Task<void> clear();
  std::shared_ptr<HistoryState> history_;
  Gtk::Widget* clearButton_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class WatchLaterPage : public MePage {
 public:
  explicit WatchLaterPage(const PageContext& ctx);

 private:
  void start() override;
  void redraw();
  Gtk::Widget* row(size_t i);
  Task<void> clearInvalid();
  std::shared_ptr<WatchLaterState> later_;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class FollowListPage : public MePage {
 public:
  FollowListPage(const PageContext& ctx, int64_t uid, bool fans);

 private:
  void start() override;
  Gtk::Widget* row(size_t i);
  std::shared_ptr<FollowListState> follow_;
  IdleRedraw redraw_{[this] { rebuildList(); }};
};

class VideoSettingsPage : public MePage {
 public:
  explicit VideoSettingsPage(const PageContext& ctx);

 private:
  void start() override;
  void redraw();
  std::shared_ptr<SettingsState> settings_;
  KvSwitch* personalize_ = nullptr;
  KvSwitch* paused_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class FavoritesPage : public MePage {
 public:
  explicit FavoritesPage(const PageContext& ctx);

 private:
  void start() override;
  void redraw();
  Gtk::Widget* folderRow(const video::FavFolder& f);
  Task<void> create();
  Task<void> rename(video::FavFolder f);
  Task<void> remove(video::FavFolder f);
  Task<void> openFolder(int64_t id);
  std::shared_ptr<FavoritesState> favorites_;
  Gtk::Widget* createButton_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

class FolderPage : public MePage {
 public:
  FolderPage(const PageContext& ctx, int64_t folderId, bool own);

 private:
  void start() override;
  void redraw();
  Gtk::Widget* row(size_t i);
  Task<void> moveTo();
  Task<void> removePicked();
  std::shared_ptr<FolderState> folder_;
  Gtk::Widget* bottom_ = nullptr;
  Gtk::Button* removeButton_ = nullptr;
  Gtk::Button* moveButton_ = nullptr;
  IdleRedraw redraw_{[this] { redraw(); }};
};

}  // namespace video_me

namespace favorites_page {

// "收藏到": the picked folder ids (maybe none), or nothing when dismissed or signed out.
Task<std::optional<std::vector<int64_t>>> pickFavoriteFolders(PageContext ctx, Gtk::Widget& context,
                                                                std::vector<int64_t> current);
// The new-folder dialog: (public, the title trimmed), or nothing.
Task<std::optional<std::pair<bool, std::string>>> askNewFolder(Gtk::Widget& context);
// "移动到": the chosen folder (never `currentId`), or nothing.
Task<std::optional<video::FavFolder>> pickTargetFolder(PageContext ctx, Gtk::Widget& context, int64_t currentId);

}  // namespace favorites_page
