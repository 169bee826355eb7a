// The chat area's search: one field over local chats, the server's global search, eight
// paged kinds and this device's downloads, each row leading to its chat, message,
// person, public chat, bot or mini-app.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/chat/pages/search/search_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/lazy_list.h"
#include "runtime/weak_guard.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

namespace search_page {

class ChatSearchPage : public KvPageScaffold {
 public:
  explicit ChatSearchPage(const PageContext& ctx);
  ~ChatSearchPage() override;
  SearchState& state() { return *state_; }
  KvField& field() { return *entry_; }
  lazy_list::LazyList& list() { return *list_; }

  // Asks, for a record on this device, whether the file goes too; then removes it.
  Task<void> _removeDownload(chat::DownloadItem item);

 private:
  struct Bar {
    Gtk::Widget* bar;
    KvField* entry;
    Gtk::Box* actions;
  };
  static Bar makeBar();
  ChatSearchPage(const PageContext& ctx, Bar bar);
  // What the bar shows at its end.
  enum class Actions { unset, none, spinner, clear };
  void drawActions(Actions actions);
  void redraw();
  void chips();
  PageContext ctx_;
  std::shared_ptr<SearchState> state_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  KvField* entry_;
  Gtk::Box* actions_;
  Gtk::Box* chips_;
  lazy_list::LazyList* list_;
  std::vector<std::function<Gtk::Widget*()>> rows_;
  std::vector<std::function<bool(Gtk::Widget&)>> rebinds_;  // per row: turns a built row into it
  std::string chipsFor_;  // the filter the chips were drawn for
  Actions actionsShown_ = Actions::unset;
  sigc::connection downloads_;
  // Before the frame's paint: a keystroke's matches show in the very next frame, not one later.
  IdleRedraw redraw_{[this] { redraw(); }, IdleRedraw::Turn::beforePaint};
  LifeToken life_;
};

Task<void> open(const PageContext& ctx);

}  // namespace search_page
