// What a conversation does with single messages and with a selection, and what a tap on
// a bot's inline button or on a link does.
//
// How the conversation screen uses it:
//   - its state implements ActionScreen (chat id, mounted, its widget, the selection
//     fields, reply and edit targets, the 2 s toast, the pinned bar's reload) and makes one
//     `auto actions = MessageActions::create(screen)` for the screen's life;
//   - the bubble bundle's longPress, toggleSelect, react, retryMenu and onMarkup call
//     `actions->longPress`, `toggleSelect`, `react`, `retryMenu` and `onMarkup`; every link
//     tap (text, previews, cards, buttons) goes to `actions->openUrl`;
//   - the selection bar's forward and delete call `forward(actions->selectedMessages())`
//     and `deleteMessages(...)`;
//   - when the screen goes it calls `actions->unmount()`; replies arriving later change
//     nothing.
// Sheets and dialogs are the widgets of message_sheets.h unless a test hands in others.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/models.h"
#include "runtime/task.h"

class PageContext;

namespace chat {

// The screen the actions work for.
class ActionScreen {
 public:
  virtual ~ActionScreen() = default;
  virtual int64_t screenChatId() const = 0;
  virtual bool screenMounted() const = 0;
  // Where sheets, dialogs, pickers and pages open.
  virtual const PageContext& screenContext() = 0;
  virtual bool& selectingFlag() = 0;
  virtual std::vector<std::string>& selectedKeys() = 0;  // ordered, unique
  virtual void selectionChanged() = 0;
  // Each clears the other target.
  virtual void setReplyTo(MessagePtr message) = 0;
  virtual void setEditing(MessagePtr message) = 0;
  virtual void toast(const std::string& text) = 0;
  virtual Task<void> loadPins() = 0;
};

// One entry of the long-press sheet.
struct ActionEntry {
  std::string value, label, icon;
  bool danger = false;
  bool operator==(const ActionEntry&) const = default;
};

struct ActionSheet {
  std::vector<std::string> emoji;  // the reaction row; empty when reactions are off
  std::vector<ActionEntry> entries;
};

struct DeletePrompt {
  std::string title;
  std::optional<std::string> checkbox;  // the for-everyone box, when offered
  bool checkedAtStart = false;
  bool operator==(const DeletePrompt&) const = default;
};

// The sheets and dialogs the actions open.
class ActionDialogs {
 public:
  virtual ~ActionDialogs() = default;
  // The chosen entry's value ("react:" + emoji for the row), none when dismissed.
  virtual Task<std::optional<std::string>> actionSheet(const PageContext& ctx, const ActionSheet& sheet) = 0;
  // "retry" or "drop", none when dismissed.
  virtual Task<std::optional<std::string>> retrySheet(const PageContext& ctx, const std::string& localError) = 0;
  // None unless confirmed; then the box's value (false without a box).
  virtual Task<std::optional<bool>> confirmDelete(const PageContext& ctx, const DeletePrompt& prompt) = 0;
  // A bot's alert: "copy" when the text was copied, else none once closed.
  virtual Task<std::optional<std::string>> alert(const PageContext& ctx, const std::string& text) = 0;
  // "打开链接" for a link that leaves the app.
  virtual Task<bool> confirmBrowser(const PageContext& ctx, const std::string& host) = 0;
  virtual void copy(const std::string& text) = 0;
};
// The widgets (message_sheets.cc).
ActionDialogs& sheetDialogs();

// The ten reactions of the sheet's row.
const std::vector<std::string>& quickReactions();
// The long-press sheet of a sent message, as `myId` sees it at `now`.
ActionSheet actionSheetFor(const ChatMessage& m, const ChatInfo& chat, int64_t myId, WallTime now);
DeletePrompt deletePromptFor(const std::vector<MessagePtr>& messages, const ChatInfo& chat, int64_t myId);
// "https://<web host>/@<username>/<seq>".
std::string messageLink(const std::string& username, int64_t seq);
// The key rows, jumps and the selection use: "s" + seq, else "r" + random_id.
std::string selectionKey(const ChatMessage& m);
// Only these schemes may leave the app for a link a sender gave.
bool mayLeaveApp(const std::string& scheme);

class MessageActions : public std::enable_shared_from_this<MessageActions> {
 public:
  MessageActions(ActionScreen& screen, ActionDialogs& dialogs);
  static std::shared_ptr<MessageActions> create(ActionScreen& screen, ActionDialogs& dialogs = sheetDialogs()) {
    return std::make_shared<MessageActions>(screen, dialogs);
  }
  // The screen went: nothing that completes later touches it.
  void unmount() { screen_ = nullptr; }

  Task<void> longPress(MessagePtr message);
  void toggleSelect(const ChatMessage& message);
  // The selected messages that exist on the server, in timeline order.
  std::vector<MessagePtr> selectedMessages() const;
  Task<void> deleteMessages(std::vector<MessagePtr> messages);
  Task<void> forward(std::vector<MessagePtr> messages);
  Task<void> react(MessagePtr message, std::string emoji);
  Task<void> retryMenu(MessagePtr message);
  // An inline-keyboard button; completes when its action (and any dialog) is done.
  Task<void> onMarkup(MessagePtr message, Json button);
  // A link: inside the app when it is one of ours, else the browser after asking.
  Task<void> openUrl(std::string text);

 private:
  bool live() const { return screen_ != nullptr && screen_->screenMounted(); }
  Task<void> runEntry(std::string value, MessagePtr message, ChatPtr chat);
  Task<void> saveToFavourites(MessagePtr message);
  Task<void> togglePin(MessagePtr message);
  Task<void> botCallback(MessagePtr message, std::string data);
  void endSelection();

  ActionScreen* screen_;
  ActionDialogs& dialogs_;
};

}  // namespace chat
