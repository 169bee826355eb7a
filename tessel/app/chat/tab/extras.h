// The fixed rows behind the conversation list: the user's order group chats (polled
// while an order is under way), the platform announcements and the newest interaction
// notice, and the extra count the home adds to the chat tab's badge.
//
// One instance for the run. Every stop opens a new generation, and a personal reply
// (orders, interactions) also belongs to the user it was asked for: a reply that arrives
// after a stop, or after the client changed to another user, is dropped without a change,
// a notification or a poll. A start for the same user keeps the replies in flight (the
// home starts the extras again on every sign-in tick, while the tab's first loads run).
#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/insertion_map.h"
#include "app/chat/models.h"
#include "shared/service/notify_format.h"
#include "shared/service/notify_prefs.h"
#include "shared/service/notify_watch.h"
#include "runtime/task.h"
#include "runtime/timer.h"

class ApiClient;

namespace chat {

class ChatExtras {
 public:
  static constexpr const char* kSeenKey = "msg_seen_announcement_id";
  static constexpr int kPage = 20;

  static ChatExtras& instance();
  ChatExtras() = default;
  ~ChatExtras();
  ChatExtras(const ChatExtras&) = delete;
  ChatExtras& operator=(const ChatExtras&) = delete;

  ApiClient* client = nullptr;
  bool listening = false;
  std::vector<ServiceNotice> notices;  // highest id first
  int64_t seenNoticeId = 0;
  bool noticesEnd = false;
  bool loadingOlder = false;
  std::vector<OrderThread> threads;
  timer::Handle pollTimer;
  InsertionMap<std::string, std::optional<video::NotifyItem>> latestByKind;
  std::optional<video::NotifyItem> latestInteraction;
  bool interactionsUnavailable = false;
  timer::Handle notifyDebounce;
  sigc::signal<void()> changed;
  // The interaction inbox's unread badge, read at each count (the video area's).
  std::function<int64_t()> inboxBadge = [] { return notifications_page::videoNotifyBadge(); };

  Task<void> start(ApiClient& client);
  void stop();
  Task<void> refresh();
  Task<void> refreshOrders();
  Task<void> refreshNotices();
  Task<void> loadOlderNotices();
  void markNoticesSeen();
  Task<void> refreshBot(std::optional<std::string> kind = std::nullopt);
  int64_t noticeUnread() const;
  bool signedIn() const;

  void _recount();
  void _clearPersonal();
  // Drops the listeners of the first start (tests; not used during a run).
  void release();

 private:
  void notify() { changed.emit(); }
  void onUserEvent(const std::string& type, const Json& data);
  void onLifecycle();
  bool current(uint64_t gen) const { return gen == generation_; }
  // Who the client is signed in as: the user id, else the token; empty when signed out.
  std::string owner() const;
  bool current(uint64_t gen, const std::string& asked) const { return current(gen) && owner() == asked; }
  Task<std::vector<ServiceNotice>> noticePage(std::optional<int64_t> beforeId);

  uint64_t generation_ = 0;
  std::vector<sigc::connection> listeners_;
};

}  // namespace chat
