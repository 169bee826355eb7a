// The conversation's state against the fake platform: what it loads, the jump to a
// message, the pinned bar, channel view reports, the status line and menu, search,
// calls, the reply target and the back guard.
#include <gtest/gtest.h>

#include "app/chat/calls/call_controller.h"
#include "app/chat/timeline.h"
#include "app/chat/ui/composer.h"
#include "area_account.h"
#include "conversation_fixture.h"
#include "runtime/channel.h"
#include "support/fake_devices.h"
#include "runtime/kv_clock.h"
#include "shared/start/remote_copy.h"

using namespace std::chrono_literals;

namespace conv_test {
namespace {

// The request count is cumulative, so 1 after the second open means that it sent nothing, and 2
// after the third means that it sent one more.
TEST_F(ConversationTest, LoadsTheNewestPageOnlyWhenTheTimelineNeedsIt) {
  const int64_t chat = groupWith(120);
  const std::string messages = chatPath(chat, "/messages");
  auto first = open(chat);
  EXPECT_EQ(requests("GET", messages), 1u);
  EXPECT_EQ(first->lastSeqAtOpen(), 120);
  // items() runs newest first: the front of 120 messages is seq 120.
  EXPECT_EQ(first->items().front().message->seq, 120);
  // end() closes this state but leaves the loaded timeline in the store, which is what lets the
  // next open() do without a request.
  first->end();
  // Loaded and attached: no request. Detached: the newest page again.
  open(chat);
  EXPECT_EQ(requests("GET", messages), 1u);
  // The flag is set by hand in place of a jump far up the history. A detached timeline no longer
  // reaches the newest message, so being loaded is not enough to skip the request.
  store.timeline(chat).detached = true;
  open(chat);
  EXPECT_EQ(requests("GET", messages), 2u);
}

TEST_F(ConversationTest, AFailedLoadIsShownAndItsRetryLoads) {
  const int64_t chat = groupWith(3);
  // The fault has to be in place before open(), whose own first load is the one that must fail.
  // The text shown is the `detail` of the reply.
  fp.fault("GET", chatPath(chat, "/messages"), fake::Fault::reply(500, R"({"detail":"服务开小差了"})"));
  auto s = open(chat);
  EXPECT_EQ(s->errorText(), "服务开小差了");
  EXPECT_TRUE(s->items().empty());
  fp.clearFaults();
  // retry() is not awaited, so loading() must already be true when it returns; the page can then
  // show its progress at once. The fault is cleared first, or this load would fail as well.
  s->retry();
  EXPECT_TRUE(s->loading());
  ASSERT_TRUE(until([&] { return !s->loading(); }));
  EXPECT_FALSE(s->error());
  EXPECT_EQ(s->items().size(), 4u);  // three messages and their day chip
}

// The seqs here are 1 to 200 from the first fill, 201 and 202 for the two photos sharing `g1`, and
// 203 to 212 from the last fill. The cases share one state and depend on their order: the jump to
// 10 moves the loaded window up, and that is what makes 205 a newer message that has to be
// fetched.
TEST_F(ConversationTest, JumpsFindTheItemEitherWayAndStayPutWhenNoneHoldsTheSeq) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  fill(chat, other.id, 200);
  area_chat::postMessage(fp, chat, other.id, {{"kind", "photo"}, {"grouped_id", "g1"}}, false);
  area_chat::postMessage(fp, chat, other.id, {{"kind", "photo"}, {"grouped_id", "g1"}}, false);  // 202
  fill(chat, other.id, 10);
  startChat();
  auto s = open(chat);
  struct Case {
    const char* what;
    int64_t seq;
    bool found;
  } cases[] = {
      {"older, not loaded", 10, true},
      {"newer, after the window moved away", 205, true},
      {"an album member", 202, true},
      {"loaded already", 203, true},
      {"a seq nobody holds", 99999, false},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the size check below counts this jump's scrolls alone.
    host.scrolls.clear();
    run(s->jumpTo(c.seq));
    // The highlight is set to the asked seq even when no item holds it, as for 99999. In that case
    // the missing scroll is the only sign that nothing was found.
    EXPECT_EQ(s->highlightSeq(), c.seq) << c.what;
    if (!c.found) {
      EXPECT_TRUE(host.scrolls.empty()) << c.what;
      continue;
    }
    // A scroll is recorded as an index into items() and an alignment, 0.5 here. The index is read
    // against items() after the jump, because loading other pages shifts the positions.
    ASSERT_EQ(host.scrolls.size(), 1u) << c.what;
    EXPECT_EQ(host.scrolls[0].second, 0.5) << c.what;
    const chat::ConvItem& item = s->items()[host.scrolls[0].first];
    EXPECT_TRUE(item.holds(c.seq)) << c.what;
    // An album is one item under the key of its first member, so the jump to 202 lands on `s201`.
    // Looking for a row keyed `s202` would find nothing.
    if (c.seq == 202) {
      EXPECT_EQ(item.key(), "s201");
    }
  }
}

// The clock moves by hand in steps of 100 ms: at 1500 ms the highlight still stands, and the step
// to 1600 ms removes it.
TEST_F(ConversationTest, TheHighlightGoesAfterOnePointSixSeconds) {
  const int64_t chat = groupWith(30);
  auto s = open(chat);
  run(s->jumpTo(12));
  advance(1500ms, 100ms);
  EXPECT_EQ(s->highlightSeq(), 12);
  advance(100ms, 100ms);
  EXPECT_EQ(s->highlightSeq(), std::nullopt);
  // A newer jump is not cut short by the older one's timer.
  run(s->jumpTo(13));
  // Seq 13 is highlighted at 0 ms and seq 14 at 1000 ms. The check comes at 2000 ms, after the
  // first jump's 1600 ms have run out but only 1000 ms into the second's, so a leftover timer
  // would show as a missing highlight.
  advance(1000ms, 100ms);
  run(s->jumpTo(14));
  advance(1000ms, 100ms);
  EXPECT_EQ(s->highlightSeq(), 14);
}

TEST_F(ConversationTest, ScrollingMarksReadAtTheBottomAndLoadsOlderPagesWithin600Px) {
  const int64_t chat = groupWith(120);
  auto s = open(chat);
  const std::string messages = chatPath(chat, "/messages");
  // The second argument is the distance from the newest end and the third what is left beyond the
  // view towards older messages. 200 is past the 80 px limit, so the buttons show; 601 is just too
  // far for a load.
  s->onScroll(true, 200, 601);
  EXPECT_FALSE(s->atBottom());
  EXPECT_TRUE(s->showJumpButtons());
  // Gives a wrongly started load time to reach the platform before the count is read.
  settle();
  EXPECT_EQ(requests("GET", messages), 1u);
  s->onScroll(true, 300, 599);
  s->onScroll(true, 310, 589);  // the page is on its way: not asked twice
  // One page holds 50 messages, so the first page and one older page make 100 of the 120. A second
  // load at the same time would show in the request count.
  ASSERT_TRUE(until([&] { return store.timeline(chat).items.size() == 100; }));
  EXPECT_EQ(requests("GET", messages), 2u);
  // 79 is the last whole offset that still counts as the bottom. The 5000 left beyond keeps this
  // call from starting another load.
  s->onScroll(true, 79, 5000);
  EXPECT_TRUE(s->atBottom());
  EXPECT_FALSE(s->showJumpButtons());
}

// Pins 1 to 4 are held oldest first, while the label counts down from the total: index 0 of 4
// reads 4/4 and jumps to seq 1, index 3 reads 1/4 and jumps to seq 4. The fifth tap is back at
// index 0.
TEST_F(ConversationTest, PinsCycleWithTheirLabelsAndAReloadResetsAnIndexPastTheEnd) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  for (int i = 0; i < 4; ++i) fill(chat, other.id, 1, {{"pinned", true}});
  fill(chat, other.id, 5);
  startChat();
  auto s = open(chat);
  ASSERT_TRUE(until([&] { return s->pins().size() == 4; }));
  std::vector<std::string> labels;
  std::vector<int64_t> jumped;
  for (int i = 0; i < 5; ++i) {
    // The label is read before the tap, since tapPin() jumps to the current pin and then moves the
    // index on.
    labels.push_back(s->pinLabel());
    s->tapPin();
    settle();
    jumped.push_back(*s->highlightSeq());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"置顶消息 4/4", "置顶消息 3/4", "置顶消息 2/4", "置顶消息 1/4", "置顶消息 4/4"}));
  EXPECT_EQ(jumped, (std::vector<int64_t>{1, 2, 3, 4, 1}));
  s->tapPin();  // the index is 2 now
  // The fake's messages are looked up by seq. Unpinning 3 and 4 leaves two pins, so index 2 now
  // points past the end and the reload puts it back to 0.
  auto& msgs = server().chats[chat].messages;
  msgs[3]["pinned"] = false;
  msgs[4]["pinned"] = false;
  run(s->loadPins());
  EXPECT_EQ(s->pins().size(), 2u);
  EXPECT_EQ(s->pinIndex(), 0u);
  msgs[1]["pinned"] = false;
  run(s->loadPins());
  // A single pin has no count after its label.
  EXPECT_EQ(s->pinLabel(), "置顶消息");
}

// Closing the bar means two different things. With the right to pin, it unpins one message on the
// platform and the bar goes on with the rest; without it, nothing is sent and the bar is only
// hidden in this state.
TEST_F(ConversationTest, ClosingThePinnedBarUnpinsOnlyWithTheRight) {
  const auto other = otherUser();
  const int64_t owned = newChat("group", "我的群", {other.id});
  const int64_t joined = area_chat::createChat(fp, "group", "别人的群", {other.id, me.id});
  for (int64_t c : {owned, joined}) fill(c, other.id, 2, {{"pinned", true}});
  startChat();
  const std::string pins = "/pins";
  auto mine = open(owned);
  ASSERT_TRUE(until([&] { return mine->pins().size() == 2; }));
  run(mine->closePins());
  EXPECT_EQ(requests("POST", chatPath(owned, pins)), 1u);
  // One of the two pins is gone, so closePins() takes a single message off and not the whole list.
  EXPECT_EQ(mine->pins().size(), 1u);
  EXPECT_FALSE(mine->pinsHidden());

  auto theirs = open(joined);
  ASSERT_TRUE(until([&] { return theirs->pins().size() == 2; }));
  run(theirs->closePins());
  EXPECT_TRUE(theirs->pinsHidden());
  EXPECT_FALSE(theirs->pinnedBarShown());
  EXPECT_EQ(requests("POST", chatPath(joined, pins)), 0u);
  run(theirs->loadPins());  // new pins do not bring it back
  EXPECT_FALSE(theirs->pinnedBarShown());
}

// 250 messages go out as 151 to 250, then 51 to 150, then 1 to 50. The batches run newest first,
// but the seqs inside a batch ascend. The first goes at opening; each later one needs a change in
// the store and a wait of about two seconds.
TEST_F(ConversationTest, AChannelReportsViewsNewestFirstAHundredAtATimeEachOnce) {
  const auto other = otherUser();
  const int64_t channel = area_chat::createChat(fp, "channel", "频道", {other.id, me.id});
  const int64_t group = newChat("group", "群", {other.id});
  fill(channel, other.id, 250);
  fill(group, other.id, 20);
  startChat();
  // The whole history is loaded first, because only messages in the timeline can be reported.
  run(store.loadLatest(channel));
  while (store.timeline(channel).items.size() < 250) run(store.loadOlder(channel));
  store.markRead(channel);  // read before: the opening changes nothing in the store
  advance(1000ms, 100ms);
  const std::string views = chatPath(channel, "/views");
  auto batch = [&](size_t i) { return json::parse(fp.requestsTo("POST", views).at(i).body)["seqs"]; };
  auto s = open(channel);
  ASSERT_TRUE(until([&] { return requests("POST", views) == 1; }));
  EXPECT_EQ(batch(0).size(), 100u);
  EXPECT_EQ(batch(0).front(), 151);
  EXPECT_EQ(batch(0).back(), 250);
  store.notifyListeners();
  store.notifyListeners();  // one timer for both
  // 1900 ms is still inside the wait and the next 200 ms passes its end, so the delay is pinned
  // between 1.9 and 2.1 seconds.
  advance(1900ms, 100ms);
  EXPECT_EQ(requests("POST", views), 1u);
  advance(200ms, 100ms);
  ASSERT_EQ(requests("POST", views), 2u);
  EXPECT_EQ(batch(1).front(), 51);
  store.notifyListeners();
  advance(2100ms, 100ms);
  ASSERT_EQ(requests("POST", views), 3u);
  EXPECT_EQ(batch(2).size(), 50u);
  // Seq 7 was in the last batch, and its count in the store has followed the report.
  EXPECT_EQ(store.timeline(channel).bySeq(7)->views, 1);
  store.notifyListeners();
  advance(2100ms, 100ms);
  EXPECT_EQ(requests("POST", views), 3u);  // nothing left to report

  // The same change and the same wait in a group send nothing: view reports belong to channels.
  open(group);
  store.notifyListeners();
  advance(2100ms, 100ms);
  EXPECT_EQ(requests("POST", chatPath(group, "/views")), 0u);
}

TEST_F(ConversationTest, StatusLinesAndMenusFollowTheChatType) {
  const auto other = otherUser("安");
  const int64_t group = newChat("group", "群", {other.id});
  const int64_t member = area_chat::createChat(fp, "group", "别人的群", {other.id, me.id});
  const int64_t channel = area_chat::createChat(fp, "channel", "频道", {other.id, me.id});
  const int64_t single = newChat("private", "", {other.id});
  startChat();
  const chat::ChatPtr saved = run(store.openSaved());
  auto s = open(group);
  // The labels are joined into one string, so a single comparison checks which entries there are
  // and also their order. menuEntries() is static and depends on the chat's info alone.
  auto labels = [](const chat::ChatInfo& c) {
    std::string out;
    for (const auto& e : chat::ConversationState::menuEntries(c)) out += (out.empty() ? "" : ",") + e.label;
    return out;
  };
  struct Case {
    int64_t chat;
    std::string subtitle, menu;
  } cases[] = {
      {group, "2 位成员", "免打扰,图片、文件和链接,定时消息,清空聊天记录,举报,解散"},
      {member, "2 位成员", "免打扰,图片、文件和链接,定时消息,清空聊天记录,举报,退出"},
      {channel, "2 位订阅者", "免打扰,图片、文件和链接,定时消息,清空聊天记录,举报,退出"},
      {single, store.chat(single)->peer->lastSeen.label(),
       "免打扰,图片、文件和链接,定时消息,清空聊天记录,拉黑,举报,删除聊天"},
      {saved->id, "", "图片、文件和链接,定时消息,清空聊天记录,删除聊天"},
  };
  // One state, opened on the group, is asked about all five chats: subtitle() works from the info
  // it is given and not from the chat it was opened for.
  for (const auto& c : cases) {
    const chat::ChatInfo& info = *store.chat(c.chat);
    EXPECT_EQ(s->subtitle(info), c.subtitle) << info.type;
    EXPECT_EQ(labels(info), c.menu) << info.type;
  }
  // A reference into the store's own chat, so each change below is seen by the next call without a
  // reload.
  chat::ChatInfo& peerChat = *store.chat(single);
  peerChat.peer->isBot = true;
  EXPECT_EQ(s->subtitle(peerChat), "机器人");
  EXPECT_FALSE(s->callButtonShown(peerChat));
  peerChat.peer->isBot = false;
  EXPECT_TRUE(s->callButtonShown(peerChat));
  peerChat.peer->blocked = true;
  peerChat.my.mutedUntil = kv_clock::now() + 1h;
  // Muting and blocking swap the label of their entry in place; the order of the menu stays the
  // same.
  EXPECT_EQ(labels(peerChat), "取消免打扰,图片、文件和链接,定时消息,清空聊天记录,解除拉黑,举报,删除聊天");
  // Not online: the connection wins over typing and presence.
  store.connState = chat::ConnState::connecting;
  EXPECT_EQ(s->subtitle(peerChat), "连接中…");
  store.connState = chat::ConnState::offline;
  EXPECT_EQ(s->subtitle(peerChat), "等待网络…");
}

TEST_F(ConversationTest, TheMenuMutesClearsBlocksAndOpensItsPages) {
  const auto other = otherUser("安");
  const int64_t single = newChat("private", "", {other.id});
  fill(single, other.id, 3);
  startChat();
  auto s = open(single);
  const std::string dialog = "/chat/v1/dialogs/" + std::to_string(single);
  auto lastBody = [&](const std::string& method, const std::string& path) {
    return json::parse(fp.requestsTo(method, path).back().body);
  };
  run(s->menu("mute"));  // the sheet dismissed: nothing sent
  EXPECT_EQ(host.sheets, 1);
  EXPECT_EQ(requests("PATCH", dialog), 0u);
  // 315360000 seconds are 3650 days. A mute that long is sent as the word `forever` and not as a
  // time.
  host.muteUntil = kv_clock::now() + std::chrono::seconds(315360000);
  run(s->menu("mute"));
  EXPECT_EQ(lastBody("PATCH", dialog)["muted_until"], "forever");
  ASSERT_TRUE(s->chat()->my.muted());
  run(s->menu("mute"));  // unmuting asks nothing
  // The sheet count stays at 2, from the dismissed and the accepted mute. Unmuting sends an
  // explicit null, so the field has to be present in the body.
  EXPECT_EQ(host.sheets, 2);
  EXPECT_TRUE(lastBody("PATCH", dialog)["muted_until"].is_null());

  run(s->menu("clear"));  // cancelled
  EXPECT_EQ(requests("POST", dialog + "/clear"), 0u);
  // Unset, the host's choice stands for a cancelled dialog. True confirms the clearing and is
  // passed on as `revoke`.
  host.clearChoice = true;
  run(s->menu("clear"));
  EXPECT_EQ(lastBody("POST", dialog + "/clear")["revoke"], true);
  EXPECT_TRUE(s->timeline().items.empty());

  run(s->menu("block"));
  EXPECT_EQ(host.toasts.back(), "已拉黑,对方不能再给你发消息");
  run(s->menu("media"));
  run(s->menu("scheduled"));
  run(s->menu("report"));
  s->openInfo();
  const std::string id = std::to_string(single);
  // The host records the pages in the order they were asked for, so this one list covers the three
  // menu entries and openInfo().
  EXPECT_EQ(host.opened, (std::vector<std::string>{"media:" + id, "scheduled:" + id, "report:" + id,
                                                   "profile:" + std::to_string(other.id) + ":chat"}));
  run(s->menu("leave"));  // not confirmed
  EXPECT_EQ(host.closes, 0);
  host.leaves = true;
  run(s->menu("leave"));
  EXPECT_EQ(host.closes, 1);
}

// The query is judged without its outer blanks: three spaces send no request, and " 午饭 " still
// finds its three hits. searchText itself keeps the blanks as typed.
TEST_F(ConversationTest, SearchJumpsThroughItsHitsAndABlankQueryAsksNothing) {
  const int64_t chat = groupWithThreeLunchHits();
  auto s = open(chat);
  const std::string search = chatPath(chat, "/search");
  s->startSearch();
  s->searchText = "   ";
  run(s->runSearch());
  EXPECT_EQ(requests("GET", search), 0u);
  EXPECT_EQ(s->searchCounter(), "");
  EXPECT_FALSE(s->searchUpEnabled());
  EXPECT_FALSE(s->searchDownEnabled());
  s->searchText = " 午饭 ";
  run(s->runSearch());
  ASSERT_EQ(s->searchHits.size(), 3u);
  EXPECT_EQ(s->searchCounter(), "1/3");
  EXPECT_EQ(s->highlightSeq(), s->searchHits[0]->seq);
  // The search starts on hit 1 of 3, where down has nowhere to go. Up moves to the next hit, and
  // at 3/3 it is up that ends.
  EXPECT_FALSE(s->searchDownEnabled());
  s->searchUp();
  s->searchUp();
  EXPECT_EQ(s->searchCounter(), "3/3");
  EXPECT_FALSE(s->searchUpEnabled());
  // searchUp() starts its jump without being awaited, so the highlight is read only after the loop
  // has settled.
  settle();
  EXPECT_EQ(s->highlightSeq(), s->searchHits[2]->seq);
  // Back ends search first, keeping the query; then selection goes before search.
  s->selecting = true;
  // backGuard() returns false when it has used the back for something on the screen and true when
  // the page may leave. Each call undoes one layer: selection, then search, then nothing is left.
  EXPECT_FALSE(s->backGuard());
  EXPECT_FALSE(s->selecting);
  EXPECT_TRUE(s->searching);
  EXPECT_FALSE(s->backGuard());
  EXPECT_FALSE(s->searching);
  EXPECT_TRUE(s->searchHits.empty());
  EXPECT_EQ(s->searchText, " 午饭 ");
  EXPECT_TRUE(s->backGuard());
}

TEST_F(ConversationTest, ASearchStillOnItsWayEndsWithThePage) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  post(chat, other.id, "午饭吃什么", false);
  startChat();
  auto s = open(chat);
  const size_t toasts = host.toasts.size();
  // The reply is held for 1500 ms while the wait below allows 500 ms, so the flag can only be set
  // by end() cancelling the read and not by the answer coming in.
  fp.fault("GET", chatPath(chat, "/search"), fake::Fault::lateHead(1500ms).times(1));
  s->searchText = "午饭";
  bool cancelled = false;
  // The state and the flag are parameters and not captures: the lambda object is a temporary that
  // is gone after this statement, while a coroutine keeps its parameters in its own frame until it
  // finishes.
  detach([](std::shared_ptr<chat::ConversationState> state, bool& flag) -> Task<void> {
    try {
      co_await state->runSearch();
    } catch (const Cancelled&) {
      flag = true;
    }
  }(s, cancelled));
  ASSERT_TRUE(until([&] { return requests("GET", chatPath(chat, "/search")) == 1; }));
  s->end();
  EXPECT_TRUE(until([&] { return cancelled; }, 500ms)) << "the page's reads end with it";
  EXPECT_TRUE(s->searchHits.empty());
  // A cancelled read is no error to the user, so it adds no toast.
  EXPECT_EQ(host.toasts.size(), toasts);
}

// Needs no platform: isProtected() looks only at the settings. The string "true", the number 1 and
// null all count as unprotected, and settings that are an array must give false and not throw.
TEST(ConversationRules, OnlyTheBooleanTrueProtectsAChat) {
  const std::vector<std::pair<json, bool>> cases{
      {json{{"protected", true}}, true}, {json{{"protected", false}}, false}, {json{{"protected", "true"}}, false},
      {json{{"protected", 1}}, false},   {json{{"protected", nullptr}}, false}, {json::array(), false},
  };
  for (const auto& [settings, want] : cases) {
    chat::ChatInfo info;
    info.settings = chat::Json::parse(settings.dump());
    EXPECT_EQ(chat::ConversationState::isProtected(info), want) << settings.dump();
  }
}

TEST_F(ConversationTest, CallsAskTheTypeAndAreRefusedWhileBusyOrSwitchedOff) {
  // The call's plugins, faked: a call placed stays ringing at the other side.
  kvembed::Messenger devices;
  channel::setMessenger(&devices);
  fake_devices::FakeRtc rtc{devices};
  fake_devices::FakeAudio audio{devices};
  const auto other = otherUser("安");
  const int64_t single = newChat("private", "", {other.id});
  const int64_t group = newChat("group", "群", {other.id});
  area_chat::postMessage(fp, single, other.id, {{"kind", "call"}, {"call", {{"video", true}}}}, false);
  area_chat::postMessage(fp, group, other.id, {{"kind", "call"}, {"call", {{"video", true}}}}, false);
  startChat();
  auto& calls = chat::CallController::instance();
  // Counts the offers made since the start of the test, so an unchanged number means that the call
  // was refused or never placed.
  auto placed = [&] { return rtc.of("createOffer").size(); };
  auto s = open(single);
  run(s->call(std::nullopt));  // the sheet dismissed
  EXPECT_EQ(placed(), 0u);
  // false is a voice call. An unset value, as in the call before, stands for a dismissed sheet.
  host.callType = false;
  run(s->call(std::nullopt));
  ASSERT_EQ(placed(), 1u);
  EXPECT_EQ(calls.phase, chat::CallPhase::outgoing);
  EXPECT_EQ(calls.peerId(), other.id);
  EXPECT_EQ(calls.peerName, "安");
  EXPECT_FALSE(calls.video);
  run(s->call(std::nullopt));  // a call runs
  EXPECT_EQ(host.toasts.back(), "正在通话中,先挂掉这一通");
  EXPECT_EQ(placed(), 1u);
  // The controller is one shared instance, so a call left running would make the next one be
  // refused as busy.
  calls.hangup();
  // From a call message: its own type, no sheet.
  const int sheets = host.sheets;
  s->bubbleActions().call(s->timeline().items.back());
  settle();
  EXPECT_EQ(host.sheets, sheets);
  EXPECT_EQ(placed(), 2u);
  EXPECT_TRUE(calls.video);
  calls.hangup();
  auto g = open(group);
  g->bubbleActions().call(g->timeline().items.back());
  settle();
  EXPECT_EQ(placed(), 2u);  // nothing in a group
  fp.model<area_account::Model>().config = {{"features", {{"calls", false}}}};
  // The switch reaches the app only through this refresh; changing the fake's config alone has no
  // effect on the state.
  run(RemoteCopy::refresh(api));
  s->bubbleActions().call(s->timeline().items.back());
  EXPECT_EQ(host.toasts.back(), "通话功能暂未开放");
  EXPECT_FALSE(s->callButtonShown(*s->chat()));
  settle();
  channel::setMessenger(nullptr);
}

TEST_F(ConversationTest, TheReplyTargetIsTakenOnceBySends) {
  const int64_t chat = groupWith(3);
  auto s = open(chat);
  const std::string send = chatPath(chat, "/messages");
  auto target = s->timeline().bySeq(2);
  // Editing is set first so that reply() has something to clear: a message is either being edited
  // or replied to.
  s->setEditing(s->timeline().bySeq(3));
  s->bubbleActions().reply(target);
  EXPECT_EQ(s->editing(), nullptr);  // one clears the other
  chat::StickerItem sticker;
  sticker.id = 9;
  sticker.mediaId = 90;
  sticker.mediaUrl = "/img/s.webp";
  host.offset = 300;
  // Both sends are made before either is waited for, as with two quick taps. Only the sticker may
  // carry `reply_to_seq` 2; the text must go out without it.
  auto first = s->composerActions().sendSticker(sticker);
  auto second = s->composerActions().sendText("第二条", {}, false);
  run(std::move(first));
  run(std::move(second));
  EXPECT_EQ(s->replyTarget(), nullptr);
  ASSERT_TRUE(until([&] { return requests("POST", send) == 2; }));
  auto bodies = fp.requestsTo("POST", send);
  const json a = json::parse(bodies[0].body), b = json::parse(bodies[1].body);
  EXPECT_EQ(a["kind"], "sticker");
  EXPECT_EQ(a["reply_to_seq"], 2);
  // The preview is made from the media's url and id, 90, and not from the sticker's own id, 9.
  EXPECT_EQ(a["sticker_preview"], (json{{"url", "/img/s.webp"}, {"media_id", 90}}));
  EXPECT_FALSE(b.contains("reply_to_seq"));
  EXPECT_EQ(host.newest, (std::vector<int>{200, 200}));
  // A poll and a scheduled text leave the target alone.
  s->bubbleActions().reply(target);
  host.poll = json{{"question", "吃什么"}, {"options", {"面", "饭"}}};
  run(s->composerActions().sendPoll());
  ASSERT_TRUE(until([&] { return requests("POST", send) == 3; }));
  const json poll = json::parse(fp.requestsTo("POST", send).back().body);
  EXPECT_EQ(poll["poll"]["question"], "吃什么");
  EXPECT_FALSE(poll.contains("reply_to_seq"));
  // 26 hours ahead can never fall on today, whatever time the test runs, so the toast has to name
  // a day, which the search for "日 " checks.
  host.scheduleAt = kv_clock::now() + 26h;
  run(s->composerActions().schedule("明早提醒", {}));
  const json scheduled = json::parse(fp.requestsTo("POST", chatPath(chat, "/scheduled")).back().body);
  EXPECT_EQ(scheduled["text"], "明早提醒");
  EXPECT_EQ(scheduled["entities"], json::array());
  // rfind() from position 0 tests for a prefix only.
  EXPECT_EQ(host.toasts.back().rfind("会在 ", 0), 0u);
  EXPECT_NE(host.toasts.back().find("日 "), std::string::npos);
  EXPECT_EQ(s->replyTarget(), target);
}

// A failed edit or scheduled text gives the composer its text back, the edit still under
// way; the next page redraw, passing the targets again, keeps it.
TEST_F(ConversationTest, AFailedEditOrScheduleLeavesTheTypedTextInTheComposer) {
  const int64_t chat = groupWith(0);
  const int64_t mine = post(chat, me.id, "原来的", true)["seq"].get<int64_t>();
  auto s = open(chat);
  host.scheduleAt = kv_clock::now() + 26h;
  struct Case {
    const char* what;
    bool edit;
    std::string method, path;
    fake::Fault fault;
  };
  const std::string message = chatPath(chat, "/messages/" + std::to_string(mine));
  // The second case fails after a 200: the entity's `url` is a number, so the reply cannot be
  // read. That has to leave the text in place just as an error status does.
  const Case cases[] = {
      {"an edit answered 500", true, "PATCH", message, fake::Fault::reply(500, R"({"detail":"服务开小差了"})")},
      {"an edit answered with a wrong-typed field", true, "PATCH", message,
       fake::Fault::reply(200, R"({"chat_id":1,"seq":1,"kind":"text","text":"x","entities":[{"type":"bold","offset":0,"length":1,"url":5}]})")},
      {"a scheduled text answered 500", false, "POST", chatPath(chat, "/scheduled"),
       fake::Fault::reply(500, R"({"detail":"服务开小差了"})")},
  };
  for (const auto& c : cases) {
    auto cs = chat::ComposerState::create(s->chat(), {}, s->composerActions());
    cs->init();
    const chat::MessagePtr target = s->timeline().bySeq(mine);
    if (c.edit) {
      s->setEditing(target);
      cs->setTargets(nullptr, s->editing());
    }
    const std::u16string typed = u"改成这样 **重要**";
    // The cursor goes to the end, counted in UTF-16 units: 11 for this text, with the four
    // asterisks included.
    cs->controller().setValue(chat::EditValue::collapsed(typed, int64_t(typed.size())));
    // The fault answers one request only, so the same send a few lines down gets through to the
    // platform.
    fp.fault(c.method, c.path, fake::Fault(c.fault).times(1));
    const size_t toasts = host.toasts.size();
    run(c.edit ? cs->send() : cs->schedule());
    EXPECT_EQ(cs->controller().text(), typed) << c.what;
    ASSERT_EQ(host.toasts.size(), toasts + 1) << c.what;
    // No lower-case Latin letter may appear, which rules out the raw text of an exception or a
    // parser.
    EXPECT_EQ(host.toasts.back().find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << host.toasts.back();
    if (c.edit) {
      EXPECT_EQ(s->editing(), target) << c.what;
      // Passing the same edit again must not start it over, or the message's stored text would
      // replace what was typed.
      cs->setTargets(s->replyTarget(), s->editing());
      EXPECT_EQ(cs->controller().text(), typed) << c.what;
    }
    // Sent again, it goes and leaves the field.
    run(c.edit ? cs->send() : cs->schedule());
    EXPECT_TRUE(cs->controller().text().empty()) << c.what;
    if (c.edit) {
      // The asterisks are markup: they leave the text when it is sent, so the stored message reads
      // without them.
      EXPECT_TRUE(until([&] { return s->timeline().bySeq(mine)->text == "改成这样 重要"; })) << c.what;
    }
    cs->dispose();
  }
}

TEST_F(ConversationTest, AChatLeavingTheStoreAsksToCloseAndAPreviewIsForgotten) {
  const auto other = otherUser();
  const int64_t chat = newChat("group", "群", {other.id});
  const int64_t pub = area_chat::createChat(fp, "channel", "公开频道", {other.id});
  fill(chat, other.id, 2);
  startChat();
  auto s = open(chat);
  EXPECT_EQ(store.openChatId, chat);
  // Taking the chat out changes nothing on the screen by itself; the state notices on the store's
  // next notification and asks the host to close once.
  store.chats.erase(chat);
  store.notifyListeners();
  EXPECT_EQ(host.closes, 1);
  s->end();
  EXPECT_EQ(store.openChatId, std::nullopt);
  // A public chat seen without joining leaves the store with its screen.
  auto preview = chat::ChatInfo::parse({{"id", pub}, {"type", "channel"}, {"title", "公开频道"}, {"perms", {{"in_chat", false}}}});
  store.chats.put(pub, preview);
  // Marked as loaded so that start() finds a timeline it need not fetch.
  store.timeline(pub).loaded = true;
  auto p = chat::ConversationState::create(pub, std::nullopt);
  p->start(&host);
  p->end();
  // `in_chat` false is what makes this chat a preview. end() drops both the chat and its timeline,
  // while a chat the user belongs to stays, as the first test relies on.
  EXPECT_EQ(store.chat(pub), nullptr);
  EXPECT_FALSE(store.timelines.contains(pub));
}

}  // namespace
}  // namespace conv_test
