// The message-action tests' fixture: a signed-in user with chat started against the fake
// platform, a window with the app's roots for sheets, dialogs and pages, the URL plugin
// recorded, the service's web origin fixed, and helpers for chats and messages.
#pragma once

#include <kvembed/channel.h>

#include <functional>
#include <string>
#include <vector>

#include "app/chat/chat_actions/message_actions.h"
#include "app/chat/store.h"
#include "area_chat.h"
#include "support/page_context.h"
#include "support/signed_in.h"
#include "support/window.h"

namespace actions_test {

using json = nlohmann::json;
inline constexpr const char* kWeb = "https://corvane.com";

// The screen the actions work for, as plain fields.
struct TestScreen : chat::ActionScreen {
  explicit TestScreen(const PageContext& context) : context(context) {}
  int64_t chatId = 0;
  bool mounted = true;
  const PageContext& context;
  bool selecting = false;
  std::vector<std::string> selected;
  int selectionChanges = 0;
  chat::MessagePtr replyTo, editing;
  std::vector<std::string> toasts;
  int pinLoads = 0;

  int64_t screenChatId() const override { return chatId; }
  bool screenMounted() const override { return mounted; }
  const PageContext& screenContext() override { return context; }
  bool& selectingFlag() override { return selecting; }
  std::vector<std::string>& selectedKeys() override { return selected; }
  void selectionChanged() override { ++selectionChanges; }
  void setReplyTo(chat::MessagePtr m) override {
    replyTo = std::move(m);
    if (replyTo) editing.reset();
  }
  void setEditing(chat::MessagePtr m) override {
    editing = std::move(m);
    if (editing) replyTo.reset();
  }
  void toast(const std::string& text) override { toasts.push_back(text); }
  Task<void> loadPins() override {
    ++pinLoads;
    co_return;
  }
};

// Sheets and dialogs that answer as scripted and remember what they were shown.
struct ScriptedDialogs : chat::ActionDialogs {
  std::optional<std::string> sheetAnswer, retryAnswer, alertAnswer;
  std::optional<bool> deleteAnswer;
  bool browserAnswer = false;
  std::vector<chat::ActionSheet> sheets;
  std::vector<std::string> retryErrors, alerts, browserHosts, copied;
  std::vector<chat::DeletePrompt> prompts;
  std::function<void()> onAlert;  // runs while the alert is open

  Task<std::optional<std::string>> actionSheet(const PageContext&, const chat::ActionSheet& sheet) override {
    sheets.push_back(sheet);
    co_return sheetAnswer;
  }
  Task<std::optional<std::string>> retrySheet(const PageContext&, const std::string& localError) override {
    retryErrors.push_back(localError);
    co_return retryAnswer;
  }
  Task<std::optional<bool>> confirmDelete(const PageContext&, const chat::DeletePrompt& prompt) override {
    prompts.push_back(prompt);
    co_return deleteAnswer;
  }
  Task<std::optional<std::string>> alert(const PageContext&, const std::string& text) override {
    alerts.push_back(text);
    if (onAlert) onAlert();
    co_return alertAnswer;
  }
  Task<bool> confirmBrowser(const PageContext&, const std::string& host) override {
    browserHosts.push_back(host);
    co_return browserAnswer;
  }
  void copy(const std::string& text) override { copied.push_back(text); }
};

class ActionsTest : public SignedInTest {
 protected:
  ActionsTest();
  ~ActionsTest() override;

  chat::ChatStore& store = chat::ChatStore::instance();
  area_chat::Model& server() { return fp.model<area_chat::Model>(); }
  // The destinations the actions open (pickers, profiles, videos), for tests to fill.
  Destinations& dest() { return pages.dest; }

  // Starts chat and waits for the dialog list.
  void startChat();
  bool until(const std::function<bool()>& done, int ms = 5000);
  void settle(int ms = 60);
  // A chat on the server with the user in `myRole`; others are members.
  int64_t newChat(const std::string& type, const std::string& title, std::vector<int64_t> others = {},
                  const std::string& myRole = "owner");
  fake::User otherUser(const std::string& name = "对方");
  json post(int64_t chatId, int64_t sender, json fields);

  // Actions on `chatId` for the scripted screen and dialogs.
  std::shared_ptr<chat::MessageActions> actionsOn(int64_t chatId);
  // The store's copy of a message (after its chat's window was loaded).
  chat::MessagePtr message(int64_t chatId, int64_t seq);

  test_window::Window window{900, 700};
  test_pages::Context pages{api, window};
  TestScreen screen{pages};
  ScriptedDialogs dialogs;
  kvembed::Messenger plugins;
  std::vector<std::string> opened;  // what the URL plugin was asked to open
};

}  // namespace actions_test
