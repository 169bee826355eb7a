// The order's group chat between customer, merchant and rider: pinned order, service
// line, bubbles, quick replies and the input; current through a 3-second poll.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"
#include "shared/service/order_chat_state.h"

class KvLabel;

namespace lazy_list {
class LazyList;
}

class OrderChatPage : public KvPageScaffold {
 public:
  // `openOrder` (none from the order page itself) puts "看订单" on the pinned card.
  OrderChatPage(const PageContext& ctx, std::string orderNo, std::string title, std::vector<std::string> quickReplies,
                std::function<void()> openOrder = nullptr);
  ~OrderChatPage() override;
  OrderChatState& state() { return *state_; }
  lazy_list::LazyList& list() { return *list_; }

 private:
  struct Bar {
    Gtk::Widget* bar;
    KvLabel *title, *members;
  };
  static Bar appBar();
  OrderChatPage(const PageContext& ctx, std::shared_ptr<OrderChatState> state, std::vector<std::string> quickReplies,
                std::function<void()> openOrder, Gtk::Box* body, Bar bar);
  void redraw();
  void jumpAfterFrame();
  Gtk::Widget* buildRow(size_t i);
  void send(const std::string& text, const std::string& kind);

  PageContext ctx_;
  std::shared_ptr<OrderChatState> state_;
  std::vector<std::string> quick_;
  std::function<void()> openOrder_;
  Gtk::Box& body_;
  Gtk::Box pinned_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bottom_{Gtk::ORIENTATION_VERTICAL};
  KvLabel* titleLabel_;
  KvLabel* membersLabel_;
  lazy_list::LazyList* list_ = nullptr;
  Gtk::Entry* field_ = nullptr;
  std::string pinnedDump_;
  int bottomMode_ = -1;  // shown: 0 writable, 1 archived
  uint64_t jumpedFor_ = 0;
  GdkFrameClock* clock_ = nullptr;
  gulong afterPaint_ = 0;
};

namespace chat_page {

// Pushes the order chat on `ctx`; ends when it closes.
Task<void> openOrderChat(PageContext ctx, std::string orderNo, std::string title, std::vector<std::string> quickReplies,
                         std::function<void()> openOrder = nullptr);

}  // namespace chat_page
