// The page on which the user picks up to ten chats to forward or share to, and the card
// share that queues another area's card to each picked chat.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/chat/pages/pickers/forward_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/lazy_list.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class KvField;

namespace forward_page {

class ForwardPage : public KvPageScaffold {
 public:
  using Out = std::shared_ptr<std::optional<std::vector<int64_t>>>;
  ForwardPage(const PageContext& ctx, std::string title, Out out);
  ~ForwardPage() override;
  ForwardState& state() { return *state_; }
  KvField& search() { return *search_; }
  lazy_list::LazyList* list() const { return list_; }
  // The rows as last drawn.
  const std::vector<chat::ChatPtr>& rows() const { return rows_; }
  // "发送": leaves with the chosen ids.
  void send();

 private:
  struct Bar {
    Gtk::Widget* send;
    Gtk::Widget* bar;
  };
  static Bar makeBar(const std::string& title);
  ForwardPage(const PageContext& ctx, std::shared_ptr<ForwardState> state, Out out, Bar bar);
  class Row;
  void redraw();
  Gtk::Widget* row(size_t i);
  void bind(Row& r, size_t i);
  // Turns a row widget of this page into row `i`: false for any other widget.
  bool rebind(size_t i, Gtk::Widget& w);
  PageContext ctx_;
  std::shared_ptr<ForwardState> state_;
  Out out_;
  Gtk::Widget* send_;
  Gtk::Widget* bar_;
  KvField* search_;
  Gtk::Box* listSlot_;
  lazy_list::LazyList* list_ = nullptr;
  std::vector<chat::ChatPtr> rows_;
  // Each chat's row look, until the store changes (the chat held, so its address is not
  // taken by another meanwhile).
  struct Look {
    chat::ChatPtr chat;
    uint64_t look = 0;
  };
  std::unordered_map<const chat::ChatInfo*, Look> looks_;
  std::vector<std::string> places_;  // the rows' keys: "0", "1", …
  sigc::connection store_;
  // Before the frame's paint: a keystroke's rows show in the very next frame, not one later.
  IdleRedraw redraw_{[this] { redraw(); }, IdleRedraw::Turn::beforePaint};
};

// The chosen chat ids in the order chosen; none when left without "发送".
Task<std::optional<std::vector<int64_t>>> pickForwardTargets(PageContext ctx, std::string title = "转发到");
// Queues the card {"type", "id"} to each chat the user picks: how many (0 for none).
Task<int> shareCardToChat(PageContext ctx, std::string id, std::string type);

}  // namespace forward_page
