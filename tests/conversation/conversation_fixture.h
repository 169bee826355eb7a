// The conversation tests' fixture: chat started against the fake platform, and a screen
// stand-in that records what the state asks of its view.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/conversation/conversation_state.h"
#include "chat_fixture.h"

namespace conv_test {

using chat_test::json;

struct RecordingHost : chat::ConversationHost {
  std::vector<std::string> toasts;
  std::vector<std::pair<size_t, double>> scrolls;  // item index, alignment
  std::vector<int> newest;                         // scrolls to the newest end, their times
  int closes = 0;
  std::vector<std::string> opened;  // what the state opened, as "what:argument"
  double offset = 0;
  bool attached = true;
  std::optional<bool> callType;  // the sheet's answer
  bool permissions = true;
  std::optional<chat::WallTime> muteUntil;
  std::optional<bool> clearChoice;
  bool leaves = false;
  int sheets = 0;

  void toast(const std::string& text) override { toasts.push_back(text); }
  bool listAttached() const override { return attached; }
  void scrollToItem(size_t index, double align) override { scrolls.emplace_back(index, align); }
  void scrollToNewest(int ms) override { newest.push_back(ms); }
  double listOffset() const override { return offset; }
  void requestClose() override { ++closes; }
  Task<std::optional<bool>> pickCallType() override {
    ++sheets;
    co_return callType;
  }
  Task<bool> ensureCallPermissions(bool) override { co_return permissions; }
  Task<std::optional<chat::WallTime>> pickMuteUntil() override {
    ++sheets;
    co_return muteUntil;
  }
  Task<std::optional<bool>> confirmClear(chat::ChatPtr) override { co_return clearChoice; }
  Task<void> reportChat(chat::ChatPtr c) override {
    opened.push_back("report:" + std::to_string(c->id));
    co_return;
  }
  Task<bool> leaveOrDelete(chat::ChatPtr) override { co_return leaves; }
  Task<void> openSharedMedia(int64_t id) override {
    opened.push_back("media:" + std::to_string(id));
    co_return;
  }
  Task<void> openScheduled(int64_t id) override {
    opened.push_back("scheduled:" + std::to_string(id));
    co_return;
  }
  void openUserProfile(int64_t id, bool fromChat) override {
    opened.push_back("profile:" + std::to_string(id) + (fromChat ? ":chat" : ""));
  }
  void openChatInfo(int64_t id) override { opened.push_back("info:" + std::to_string(id)); }
  void openMedia(chat::MessagePtr tapped, std::vector<chat::MessagePtr> list, bool allowSave) override {
    opened.push_back("viewer:" + std::to_string(tapped->seq) + ":" + std::to_string(list.size()) +
                     (allowSave ? "" : ":nosave"));
  }
  void openUsername(const std::string& name) override { opened.push_back("username:" + name); }
  void showPollVoters(chat::MessagePtr m) override { opened.push_back("voters:" + std::to_string(m->seq)); }
  void openUrl(const std::string& url) override { opened.push_back("url:" + url); }
  std::optional<Destinations::Places::Picked> place;
  std::optional<chat::Json> poll;
  std::optional<chat::WallTime> scheduleAt;
  Task<std::optional<Destinations::Places::Picked>> pickLocation() override { co_return place; }
  Task<std::optional<chat::ChatUser>> pickContact() override { co_return std::nullopt; }
  Task<std::optional<chat::Json>> createPoll(bool) override { co_return poll; }
  Task<std::optional<chat::WallTime>> pickScheduleTime() override { co_return scheduleAt; }
};

class ConversationTest : public chat_test::ChatTest {
 protected:
  ~ConversationTest() override;
  // Opens the screen's state on `chatId` and waits for its first load.
  std::shared_ptr<chat::ConversationState> open(int64_t chatId, std::optional<int64_t> jumpTo = std::nullopt);
  // A group of the user and `other` with `n` texts from `other`, chat started; its id.
  int64_t groupWith(int n);
  // A group whose `other` said "午饭吃什么" three times among other texts, chat started.
  int64_t groupWithThreeLunchHits();
  // `n` texts from `sender`; returns the last seq.
  int64_t fill(int64_t chatId, int64_t sender, int n, json extra = json::object());
  size_t requests(const std::string& method, const std::string& path) { return fp.requestsTo(method, path).size(); }
  std::string chatPath(int64_t chatId, const std::string& rest = "") {
    return "/chat/v1/chats/" + std::to_string(chatId) + rest;
  }

  RecordingHost host;
  fake::User other;
  std::vector<std::shared_ptr<chat::ConversationState>> states;
};

}  // namespace conv_test
