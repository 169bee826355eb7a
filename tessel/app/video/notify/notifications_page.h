// "互动消息": the interaction inbox as a conversation with a bot — cards oldest at the top,
// newest above the foot note, opening at the bottom; older pages load upward; mute and
// the badge's kinds in the bottom bar.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/video/notify/notifications_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/lazy_list.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"
#include "shared/kit/responsive.h"

class VideoNotificationsPage : public KvPageScaffold {
 public:
  explicit VideoNotificationsPage(const PageContext& ctx);
  ~VideoNotificationsPage() override;

  notifications_page::NotificationsState& state() { return *state_; }
  lazy_list::LazyList* list() { return list_; }

 private:
  VideoNotificationsPage(const PageContext& ctx, Gtk::Box* bar);
  struct Row {
    enum class Kind { foot, card, divider, day, more } kind;
    size_t item = 0;  // index into items_
    lazy_list::RowKey key;
  };
  void rebuild();
  void header();
  void bottomBar();
  void showBody();
  void rows();
  Gtk::Widget* buildRow(size_t i);
  Gtk::Widget* rowWidget(size_t i);
  Gtk::Widget* _card(const video::NotifyItem& item);
  Gtk::Widget* _replyCard(const video::NotifyItem& item);
  Gtk::Widget* _mergedCard(const video::NotifyItem& item);
  Gtk::Widget* _systemCard(const video::NotifyItem& item);
  Gtk::Widget* _bubble(const video::NotifyItem& item, Gtk::Widget* content, std::function<void()> onTap, bool tail);
  Gtk::Widget* _headline(const video::NotifyItem& item, Gtk::Widget* spans);
  Gtk::Widget* _quote(const std::string& text);
  Gtk::Widget* _targetLine(const video::NotifyItem& item);
  Gtk::Widget* _footNote();
  void go(const notifications_page::Target& t);
  Task<void> _openLink(std::string path);
  Task<void> _toggleMute();
  Task<void> _settings();

  PageContext ctx_;
  std::shared_ptr<notifications_page::NotificationsState> state_;
  Gtk::Box& content_;
  Gtk::Box* titleHost_;
  Gtk::Box* bar_;
  lazy_list::LazyList* list_ = nullptr;
  std::vector<notify_format::NotifyRef> items_;
  std::vector<Row> rows_;
  std::string shown_;  // what the body shows: "gate", "spinner", "error", "empty", "list"
  IdleRedraw redraw_{[this] { rebuild(); }};
  sigc::connection prefs_, changed_, failed_;
  LifeToken life_;
};

namespace notifications_page {
// Pushes the inbox page.
void openInbox(const PageContext& ctx);
}  // namespace notifications_page
