// The home's chat tab: the title with the connection state, folder chips, the fixed
// service rows and the user's conversations in one lazily built list, with search and a
// compose menu; and the page of archived conversations.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/chat/tab/dialog_rows.h"
#include "app/chat/tab/tab_list.h"
#include "runtime/idle_redraw.h"
#include "runtime/lazy_list.h"
#include "runtime/task.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvPullRefresh;
class KvLabel;

namespace chat {

class ChatTab : public Gtk::Box {
 public:
  explicit ChatTab(const PageContext& ctx);
  ~ChatTab() override;

  // Recomputes the title, chips and rows from the store and the extras.
  void rebuild();
  // Takes what changed since the last pass: rows of chats the store did not name keep
  // their models, and only rows whose fingerprint moved are built again.
  void update();
  const tab_list::View& view() const { return view_; }
  int folderIndex() const { return folderIndex_; }
  void selectFolder(int index);
  lazy_list::LazyList& list() { return *list_; }

  Task<void> _refresh();
  void _openService();
  void _openOrder(const OrderThread& thread);
  void _openBot();
  void _compose();
  void _search();

 protected:
  bool on_key_press_event(GdkEventKey* e) override;
  void on_map() override;

 private:
  void buildChips();
  void relist(bool whole, const std::unordered_set<int64_t>& rows);
  // Rows of the named chats worked out again in place; false when the view must be listed again.
  bool patchRows(const std::unordered_set<int64_t>& rows);
  // Chats whose newest message is newer than every other row of the lower block go to its
  // top (the usual new message); false when the list must be worked out again.
  bool raiseRows(const std::unordered_set<int64_t>& rows);
  bool pinnedInPlace(const tab_list::Inputs& in, size_t index) const;
  void onStoreList(const chat::ListChange& change);
  Gtk::Widget* buildRow(size_t i);
  // Row i shown in `row`, a row widget already made; false when it cannot be.
  bool rewriteRow(size_t i, Gtk::Widget& row);
  // The tap of a row that is not a chat's.
  std::function<void()> fixedTap(size_t i);
  Gtk::Widget* statusWidget();
  tab_list::Inputs inputs();

  PageContext ctx_;
  int folderIndex_ = -1;
  // An order chat or the interactions inbox was opened over the tab: its row is reloaded
  // when the tab shows again.
  bool ordersStale_ = false;
  bool botStale_ = false;
  tab_list::View view_;
  std::vector<dialog_rows::RowModel> models_;  // one per item of view_
  std::unordered_map<std::string, size_t> indexOf_;  // row key → its item in view_
  // What changed since the last pass.
  bool wholePending_ = true;
  uint32_t listPending_ = 0;  // change::List bits
  std::unordered_set<int64_t> rowsPending_;
  // Each chat's part in the folder chips' counts, and the counts: a row's change moves them
  // by that chat alone.
  std::unordered_map<int64_t, std::vector<bool>> chipParts_;
  std::vector<int64_t> chipCounts_;
  void countChips();
  void recountChip(int64_t chatId);
  std::vector<std::string> chipLabels_;
  KvLabel* title_ = nullptr;
  Gtk::Box* titleRow_ = nullptr;
  Gtk::Widget* dot_ = nullptr;
  Gtk::ScrolledWindow* chipStrip_ = nullptr;
  Gtk::Box* chips_ = nullptr;
  lazy_list::LazyList* list_ = nullptr;
  KvPullRefresh* pull_ = nullptr;
  // Changes of the store and extras come in bursts: one pass per turn.
  IdleRedraw rebuild_{[this] { update(); }};
  std::vector<sigc::connection> listeners_;
  LifeToken life_;
};

class ArchivedPage : public KvPageScaffold {
 public:
  explicit ArchivedPage(const PageContext& ctx);
  ~ArchivedPage() override;

 private:
  ArchivedPage(const PageContext& ctx, Gtk::Box* body);
  void rebuild();
  PageContext ctx_;
  Gtk::Box* body_;
  // A row's own menu may change the store: its redraw waits until that click returns.
  IdleRedraw rebuild_{[this] { rebuild(); }};
  sigc::connection listen_;
};

}  // namespace chat
