// The conversation screen's state: what it loads and when, the displayed items, the
// scrolling rules, the jump to a message, the pinned bar, channel view reports, the
// status line and chat menu, in-chat search, calls and the two action bundles. No
// toolkit types: what needs the screen (scrolling, sheets, pages) goes through
// ConversationHost, which the page implements and tests may fill.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/connection.h>

#include "app/chat/api.h"
#include "app/chat/conversation/message_items.h"
#include "app/chat/models.h"
#include "app/destinations.h"
#include "app/chat/ui/actions.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"
#include "shared/client/loadable.h"

namespace chat {

class ChatStore;
class ChatTimeline;

// What the state asks of the screen that shows it.
class ConversationHost {
 public:
  virtual ~ConversationHost() = default;
  virtual void toast(const std::string& text) = 0;
  // The message list is on screen (laid out).
  virtual bool listAttached() const = 0;
  // Animated scrolls: to the item at `index` with `align` (0.5 centred), or to the newest end.
  virtual void scrollToItem(size_t index, double align) = 0;
  virtual void scrollToNewest(int ms) = 0;
  // The list's distance from its newest end, px.
  virtual double listOffset() const = 0;
  // A back action on this screen (the guard runs first); never pops another page.
  virtual void requestClose() = 0;
  // Asks voice or video; nullopt when dismissed.
  virtual Task<std::optional<bool>> pickCallType() = 0;
  virtual Task<bool> ensureCallPermissions(bool video) = 0;
  // The chat menu's pages and pickers.
  virtual Task<std::optional<WallTime>> pickMuteUntil() = 0;
  virtual Task<std::optional<bool>> confirmClear(ChatPtr chat) = 0;
  virtual Task<void> reportChat(ChatPtr chat) = 0;
  virtual Task<bool> leaveOrDelete(ChatPtr chat) = 0;
  virtual Task<void> openSharedMedia(int64_t chatId) = 0;
  virtual Task<void> openScheduled(int64_t chatId) = 0;
  virtual void openUserProfile(int64_t userId, bool fromChat) = 0;
  virtual void openChatInfo(int64_t chatId) = 0;
  // What the message rows and the composer hand back that opens something.
  virtual void openMedia(MessagePtr tapped, std::vector<MessagePtr> list, bool allowSave) = 0;
  virtual void openUsername(const std::string& username) = 0;
  virtual void showPollVoters(MessagePtr message) = 0;
  virtual void openUrl(const std::string& url) = 0;
  // A shared location on the map.
  virtual void openLocation(const Json&) {}
  // A file message's file: downloaded when needed, then opened (or saved).
  virtual void openFile(MessagePtr, const MediaInfo&) {}
  // The composer's pickers.
  virtual Task<std::optional<Destinations::Places::Picked>> pickLocation() = 0;
  virtual Task<std::optional<ChatUser>> pickContact() = 0;
  virtual Task<std::optional<Json>> createPoll(bool publicVoting) = 0;
  virtual Task<std::optional<WallTime>> pickScheduleTime() = 0;
};

struct MenuEntry {
  std::string value, label;
};

class ConversationState : public ScreenState {
 public:
  ConversationState(int64_t chatId, std::optional<int64_t> jumpTo);
  ~ConversationState() override;

  static std::shared_ptr<ConversationState> create(int64_t chatId, std::optional<int64_t> jumpTo) {
    return std::make_shared<ConversationState>(chatId, jumpTo);
  }

  // Names the open chat, takes the read marks of the opening and starts the load.
  void start(ConversationHost* host);
  // The screen went: gives up the open chat, drops a previewed public chat, stops timers.
  void end();

  const int64_t chatId;
  const std::optional<int64_t> initialJump;

  ChatPtr chat() const;
  ChatTimeline& timeline() const;
  // The displayed items, newest first, brought up to date with the timeline: after a
  // change only the items it touched are built again.
  const ConvItems& items();
  // The items as last brought up to date (what the list was last told of).
  const ConvItems& shownItems() const { return items_; }
  // What happened to the items since the last take, in order; `reset` when they were
  // built whole (the edits then do not matter).
  struct ItemsLog {
    bool reset = false;
    std::vector<ItemsEdit> edits;
  };
  ItemsLog takeItemsLog() { return std::exchange(itemsLog_, {}); }
  // Items built since the screen opened, whole builds and changes counted alike.
  size_t itemsBuilt() const { return itemsBuilt_; }

  // ---- view state
  std::optional<MessagePtr> replyTo() const { return replyTo_ ? std::optional(replyTo_) : std::nullopt; }
  MessagePtr replyTarget() const { return replyTo_; }
  MessagePtr editing() const { return editing_; }
  void setReplyTo(MessagePtr m);
  void setEditing(MessagePtr m);
  std::optional<int64_t> highlightSeq() const { return highlightSeq_; }
  bool highlighted(const ConvItem& item) const { return highlightSeq_ && item.holds(*highlightSeq_); }
  bool atBottom() const { return atBottom_; }
  // From creation until the opening load lands, and again while a retry runs.
  bool loading() const { return opened_.loading() || (!opened_.data() && !opened_.error()); }
  const std::optional<ApiException>& error() const { return opened_.error(); }
  std::string errorText() const;
  int64_t readAtOpen() const { return readAtOpen_; }
  int64_t lastSeqAtOpen() const { return lastSeqAtOpen_; }

  bool selecting = false;
  std::vector<std::string> selected;  // ordered, unique
  bool isSelected(const std::string& key) const;
  bool searching = false;
  std::string searchText;
  std::vector<MessagePtr> searchHits;
  size_t searchIndex = 0;

  // ---- loading and scrolling
  Task<void> load();
  void retry();
  // The list moved: `offset` from the newest end, `olderRemaining` px left beyond the view.
  void onScroll(bool attached, double offset, double olderRemaining);
  Task<void> jumpTo(int64_t seq);
  Task<void> toBottom();
  // The chat changed in the store (`change::Chat` bits).
  void onChat(uint32_t bits);
  // A back action: true when the screen may go; else it ended selection or search.
  bool backGuard();
  // The jump buttons show.
  bool showJumpButtons() const;

  // ---- pinned bar
  const std::vector<MessagePtr>& pins() const { return pins_; }
  size_t pinIndex() const { return pinIndex_; }
  bool pinsHidden() const { return pinsHidden_; }
  bool pinnedBarShown() const { return !pinsHidden_ && !pins_.empty(); }
  MessagePtr shownPin() const;
  std::string pinLabel() const;
  Task<void> loadPins();
  void tapPin();
  Task<void> closePins();

  // ---- channel views
  void scheduleViews();
  Task<void> reportViews();
  const std::set<int64_t>& viewedSeqs() const { return viewedSeqs_; }

  // ---- app bar, menu, search, calls
  std::string subtitle(const ChatInfo& chat) const;
  bool subtitleAccent(const ChatInfo& chat) const;
  bool callButtonShown(const ChatInfo& chat) const;
  static std::vector<MenuEntry> menuEntries(const ChatInfo& chat);
  // Its messages may be neither forwarded nor saved.
  static bool isProtected(const ChatInfo& chat);
  Task<void> menu(std::string value);
  Task<void> runSearch();
  bool searchUpEnabled() const { return !searchHits.empty() && searchIndex + 1 < searchHits.size(); }
  bool searchDownEnabled() const { return searchIndex > 0; }
  void searchUp();
  void searchDown();
  void startSearch();
  void endSearch();
  std::string searchCounter() const;
  void startHashtagSearch(const std::string& tag);
  Task<void> call(std::optional<bool> video);
  void openInfo();
  std::string selectionTitle() const;
  // Selected messages that exist on the server, in timeline order.
  std::vector<MessagePtr> selectedMessages() const;
  void endSelection();
  std::string copySelection() const;

  // ---- action bundles
  const BubbleActions& bubbleActions();
  const ComposerActions& composerActions();
  std::optional<int64_t> takeReply();
  // Hooks the message actions fill (long press, selection, reactions, retry, buttons).
  struct ActionHooks {
    std::function<void(MessagePtr)> longPress, retryMenu, toggleSelect;
    std::function<void(MessagePtr, const std::string&)> react;
    std::function<Task<void>(MessagePtr, Json)> onMarkup;
    // The selection bar's flows and link opening.
    std::function<void(std::vector<MessagePtr>)> forward, remove;
    std::function<void(const std::string&)> openUrl;
  };
  ActionHooks hooks;

  void toast(const std::string& text);
  ConversationHost* host() const { return host_; }
  // Something the view draws changed outside the state (the selection).
  void refresh() { changedNow(); }

  // Opened in the bot's chat with no messages: the intro and the start bar.
  bool botChatEmpty();
  std::optional<BotInfo> firstBot() const;
  std::string botName() const;

 private:
  void changedNow();
  Task<bool> openTimeline();
  // The chat calls of this page's own reads: they end when the page closes. Writes the
  // user started go on the store's client and outlive the page.
  std::optional<ChatApi> pageApi();
  // The timeline or the read marks changed: the items are built again.
  void timelineChanged();
  void setAtBottom(bool v);
  BubbleActions makeActions(bool hasBots);
  void openMediaOf(MessagePtr tapped, const Album& album);
  void callFromMessage(MessagePtr m);
  Task<void> afterSend();
  using SendFn = std::function<Task<void>(std::optional<int64_t> replyTo)>;
  // Takes the reply target, sends, then follows the newest end.
  Task<void> runSend(SendFn send);
  Task<void> sendStructured(std::string kind, Json fields);
  Task<bool> editMessage(MessagePtr m, std::string text, std::vector<MsgEntity> entities);
  Task<void> vote(MessagePtr m, std::vector<int64_t> options);
  Task<void> closePoll(MessagePtr m);
  Task<void> sendPicked(const std::string& kind);
  Task<bool> scheduleText(std::string text, std::vector<MsgEntity> entities);

  ConversationHost* host_ = nullptr;
  MessagePtr replyTo_, editing_;
  std::optional<int64_t> highlightSeq_;
  bool atBottom_ = true;
  // The opening load: the newest page, or the page around the jump target.
  Loadable<bool> opened_;
  int64_t readAtOpen_ = 0, lastSeqAtOpen_ = 0;
  std::vector<MessagePtr> pins_;
  size_t pinIndex_ = 0;
  bool pinsHidden_ = false;
  timer::Handle viewsTimer_;
  bool viewsPending_ = false;
  std::set<int64_t> viewedSeqs_;
  std::optional<ComposerActions> composerActions_;
  std::optional<BubbleActions> actions_;
  bool actionsHaveBots_ = false;
  ConvItems items_;
  bool itemsDirty_ = true;
  bool itemsWhole_ = false;  // items_ were built at least once
  // The messages items_ show, oldest first, and the read marks they were built with.
  std::vector<const ChatMessage*> itemsFrom_;
  int64_t builtReadAt_ = 0, builtLastSeq_ = 0;
  ItemsLog itemsLog_;
  size_t itemsBuilt_ = 0;
  std::vector<timer::Handle> highlightTimers_;
  sigc::connection storeConn_, statusConn_, pinsConn_;
  bool ended_ = false;
};

}  // namespace chat
