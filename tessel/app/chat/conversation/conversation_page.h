// The conversation screen: the chat's messages in a list whose newest end is at the
// bottom, the composer under it, the pinned bar above it and one of three app bars
// (normal, selection, search). The state lives in ConversationState; this draws it.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/chat/conversation/conversation_state.h"
#include "runtime/idle_redraw.h"
#include "runtime/navigator.h"
#include "runtime/weak_guard.h"
#include "shared/kit/page_context.h"

namespace lazy_list {
class LazyList;
}

namespace chat {

class ComposerView;

class ChatPage : public Gtk::Box, public navigator::RouteAware, public ConversationHost {
 public:
  ChatPage(const PageContext& ctx, int64_t chatId, std::optional<int64_t> jumpTo);
  ~ChatPage() override;

  int64_t chatId() const { return state_->chatId; }
  const PageContext& context() const { return ctx_; }
  ConversationState& state() { return *state_; }
  lazy_list::LazyList* list() const { return list_; }
  ComposerView* composer() const { return composer_; }
  Gtk::Entry* searchEntry() const { return searchEntry_; }
  // The widgets of the current app bar and bottom area (tests).
  Gtk::Box& appBarSlot() { return *appBar_; }
  Gtk::Box& bodySlot() { return *bodyHost_; }
  Gtk::Box& bottomSlot() { return *bottom_; }
  Gtk::Box& pinnedSlot() { return *pinned_; }
  Gtk::Widget* jumpButtons() const { return jumps_; }
  // Runs the chat menu's entry (as choosing it in the pop-up does).
  void chooseMenu(const std::string& value);

  // RouteAware
  Task<bool> mayPop() override;
  void routeRemoved() override;
  void routeCovered() override;
  void routeUncovered() override;

  // ConversationHost
  void toast(const std::string& text) override;
  bool listAttached() const override;
  void scrollToItem(size_t index, double align) override;
  void scrollToNewest(int ms) override;
  double listOffset() const override;
  void requestClose() override;
  Task<std::optional<bool>> pickCallType() override;
  Task<bool> ensureCallPermissions(bool video) override;
  Task<std::optional<WallTime>> pickMuteUntil() override;
  Task<std::optional<bool>> confirmClear(ChatPtr chat) override;
  Task<void> reportChat(ChatPtr chat) override;
  Task<bool> leaveOrDelete(ChatPtr chat) override;
  Task<void> openSharedMedia(int64_t chatId) override;
  Task<void> openScheduled(int64_t chatId) override;
  void openUserProfile(int64_t userId, bool fromChat) override;
  void openChatInfo(int64_t chatId) override;
  void openMedia(MessagePtr tapped, std::vector<MessagePtr> list, bool allowSave) override;
  void openUsername(const std::string& username) override;
  void showPollVoters(MessagePtr message) override;
  void openUrl(const std::string& url) override;
  void openLocation(const Json& location) override;
  void openFile(MessagePtr message, const MediaInfo& media) override;
  Task<std::optional<Destinations::Places::Picked>> pickLocation() override;
  Task<std::optional<ChatUser>> pickContact() override;
  Task<std::optional<Json>> createPoll(bool publicVoting) override;
  Task<std::optional<WallTime>> pickScheduleTime() override;

 protected:
  bool on_key_press_event(GdkEventKey* e) override;
  void on_map() override;

 private:
  void redraw();
  void buildAppBar();
  Gtk::Widget* normalBar(const ChatInfo& chat);
  Gtk::Widget* selectionBar(const ChatInfo& chat);
  Gtk::Widget* searchBar();
  void buildBody();
  void buildList();
  void syncList();
  Gtk::Widget* buildRow(size_t index);
  void buildPinned();
  void buildBottom();
  void buildJumps();
  Task<void> closeSelf();
  bool mayLeave();
  std::string appBarSignature(const ChatInfo* chat);
  Task<void> push(Gtk::Widget* page, std::string routeName);

  PageContext ctx_;
  std::shared_ptr<ConversationState> state_;
  std::shared_ptr<void> actions_;
  Gtk::Box* appBar_ = nullptr;
  Gtk::Box* pinned_ = nullptr;
  Gtk::Overlay* bodyOverlay_ = nullptr;
  Gtk::Box* bodyHost_ = nullptr;
  Gtk::Box* bottom_ = nullptr;
  Gtk::Widget* jumps_ = nullptr;
  lazy_list::LazyList* list_ = nullptr;
  ComposerView* composer_ = nullptr;
  Gtk::Entry* searchEntry_ = nullptr;
  std::string bodyKind_, bottomKind_, barSignature_, pinSignature_, jumpSignature_;
  // The items the list shows, newest first, with a spinner row at the end while older
  // pages load.
  bool spinnerRow_ = false;
  // What the rows' versions were worked out from, beyond the items: when it moves every
  // row's version is worked out again (widgets go only where it changed).
  uint64_t rowInputs_ = 0;
  bool listFilled_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool redrawing_ = false;
  // Under another page and not shown: the redraw waits until the page shows again.
  bool covered_ = false;
  bool redrawHeld_ = false;
  bool scrollQueued_ = false;
  // A state change may come from a click in the bar or list that the redraw replaces.
  IdleRedraw redraw_{[this] { redraw(); }};
  sigc::connection stateChanged_;
  LifeToken life_;
};

}  // namespace chat
