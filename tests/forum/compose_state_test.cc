// The composer's state against the fake forum on the virtual clock: the suggestion search
// under the cursor (its pause, a moved cursor, the UTF-16 cursor after an emoji), the
// picture uploads and their failures, the poll's keyed options, the counter's tones, the
// request bodies of each mode, a refused send, and the leave question.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/forum/api.h"
#include "app/forum/pages/compose_state.h"
#include "app/session.h"
#include "area_forum.h"
#include "area_uploads.h"
#include "runtime/text.h"
#include "support/signed_in.h"

namespace {

using namespace forum;
using namespace std::chrono_literals;

class ComposeStateTest : public SignedInTest {
 protected:
  ComposeStateTest() {
    session::setRootApi(&api);
    auto& m = fp.model<area_forum::Model>();
    for (const char* name : {"bob", "bobby", "bo"}) {
      const int64_t id = fp.addUser({0, std::string("1397000") + std::to_string(1000 + m.usernames.size()), std::string("Bob ") + name, "customer"}).id;
      m.usernames[id] = name;
    }
    // One without a username: never suggested.
    fp.addUser({0, "13970009999", "bob 没有用户名", "customer"});
    other = fp.signedInUser("阿青").first;
    theirs = area_forum::addPost(fp, other.id, "别人的帖子");
  }
  ~ComposeStateTest() override { session::setRootApi(nullptr); }

  std::shared_ptr<ComposeState> make(nav::ComposeArgs args = {}) {
    ComposeUi ui;
    ui.snack = [this](const std::string& t) { snacks.push_back(t); };
    ui.pickImage = [this]() -> Task<std::optional<std::string>> {
      if (pickerBroken) throw std::runtime_error("no picker");
      co_return std::optional<std::string>("/tmp/photo.png");
    };
    ui.readJpeg = [](std::string) -> Task<evidence_photo::Jpeg> {
      evidence_photo::Jpeg j;
      j.bytes = {0xff, 0xd8, 0xff, 0xd9};
      co_return j;
    };
    ui.askLeave = [this]() -> Task<bool> {
      ++asked;
      co_return leaveAnswer;
    };
    ui.close = [this](FPostPtr p) {
      ++closes;
      closedWith = std::move(p);
    };
    return ComposeState::create(nav::forumApi(), std::move(args), std::move(ui));
  }
  // Types `text` with the cursor at its end.
  static void type(ComposeState& s, const std::string& text) {
    s.onText(text, static_cast<int64_t>(text.size()), static_cast<int64_t>(text.size()));
  }
  size_t searches() { return fp.requestsTo("GET", "/forum/v1/search").size(); }
  std::vector<std::string> bodies(const std::string& method, const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : fp.requestsTo(method, path)) out.push_back(r.body);
    return out;
  }
  FPostPtr fetched(const std::string& pid) { return run(nav::forumApi().post(pid)).post; }

  test_loop::VirtualClock clock;
  std::vector<std::string> snacks;
  bool pickerBroken = false;
  bool leaveAnswer = false;
  int asked = 0, closes = 0;
  FPostPtr closedWith;
  fake::User other;
  std::string theirs;
};

TEST_F(ComposeStateTest, SuggestionsWaitForTheLastKeyAndFollowTheCursor) {
  auto s = make();
  // A lone trigger: nothing is searched, however long.
  type(*s, "@");
  test_loop::advance(1000ms, {.each = 0ms, .skipIdle = true});
  EXPECT_EQ(searches(), 0u);
  EXPECT_TRUE(s->suggestions().empty());

  // Quick keys: one search, 280 ms after the last.
  type(*s, "@b");
  test_loop::advance(200ms, {.each = 0ms, .skipIdle = true});
  type(*s, "@bo");
  test_loop::advance(279ms, {.each = 0ms, .skipIdle = true});
  EXPECT_EQ(searches(), 0u);
  test_loop::advance(1ms, {.each = 0ms, .skipIdle = true});
  ASSERT_TRUE(test_loop::drain([&] { return !s->suggestions().empty(); }));
  ASSERT_EQ(searches(), 1u);
  EXPECT_NE(fp.requestsTo("GET", "/forum/v1/search")[0].rawQuery.find("type=users"), std::string::npos);
  std::vector<std::string> values;
  for (const auto& x : s->suggestions()) values.push_back(x.value);
  EXPECT_EQ(values, (std::vector<std::string>{"bob", "bobby", "bo"}));
  EXPECT_EQ(s->suggestions()[0].subtitle, "@bob");
  EXPECT_EQ(s->suggestions()[0].title, "Bob bob");

  // Picking puts "@bob " in, the cursor after its space (UTF-16 8 after "hi "), and
  // the text change that follows finds no query.
  for (const std::string& before : {std::string("hi "), std::string("😀 ")}) {
    SCOPED_TRACE(before);
    type(*s, before + "@bo");
    const auto applied = s->pick({"@", "bob", "", ""}, (before + "@bo").size());
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->text, before + "@bob ");
    EXPECT_EQ(text::utf8ToUtf16Offset(applied->text, applied->cursor), 8u);
    s->onText(applied->text, int64_t(applied->cursor), int64_t(applied->cursor));
    EXPECT_FALSE(s->mention().has_value());
    EXPECT_TRUE(s->suggestions().empty());
  }

  // The cursor moves off the mention while its search is out: hidden at once, and the
  // late reply shows nothing.
  const size_t before = searches();
  type(*s, "x @bob");
  kv_clock::advance(280ms);  // the search starts now; its reply has not come
  s->onText("x @bob", 0, 0);
  EXPECT_TRUE(s->suggestions().empty());
  test_loop::drain();
  EXPECT_EQ(searches(), before + 1);  // it was answered, and dropped
  EXPECT_TRUE(s->suggestions().empty());

  // Tags: "#" searches tags; a failed search empties the box without a word.
  type(*s, "#包");
  test_loop::advance(300ms, {.each = 0ms, .skipIdle = true});
  test_loop::drain();
  EXPECT_NE(fp.requestsTo("GET", "/forum/v1/search").back().rawQuery.find("type=tags"), std::string::npos);
  fp.fault("GET", "/forum/v1/search", fake::Fault::reply(500, R"({"detail":"坏了"})"));
  type(*s, "@bob");
  test_loop::advance(300ms, {.each = 0ms, .skipIdle = true});
  test_loop::drain();
  EXPECT_TRUE(s->suggestions().empty());
  EXPECT_TRUE(snacks.empty());
}

TEST_F(ComposeStateTest, ImagesUploadEachIntoItsOwnTile) {
  auto s = make();
  // The picker cannot open.
  pickerBroken = true;
  run(s->addImage());
  EXPECT_EQ(snacks, std::vector<std::string>{"打不开相册"});
  EXPECT_TRUE(s->draft().images.empty());
  pickerBroken = false;

  // Two at once; the first removed while it uploads stays removed.
  type(*s, "两张图");
  Task<void> first = s->addImage();
  Task<void> second = s->addImage();
  ASSERT_EQ(s->draft().images.size(), 2u);
  EXPECT_TRUE(s->draft().uploading());
  EXPECT_FALSE(s->sendEnabled());
  s->removeImage(0);
  run(std::move(first));
  run(std::move(second));
  ASSERT_EQ(s->draft().images.size(), 1u);
  EXPECT_TRUE(s->draft().images[0].uploaded());
  EXPECT_TRUE(s->sendEnabled());
  const auto uploads = fp.requestsTo("POST", "/upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_NE(uploads[0].body.find("photo.jpg"), std::string::npos);  // named by the picked file

  // A refused upload: an error tile, its message, and sending blocked until removed.
  fp.model<area_uploads::Model>().failImages = 1;
  run(s->addImage());
  ASSERT_EQ(s->draft().images.size(), 2u);
  EXPECT_EQ(s->draft().images[1].error, "图片存储暂时不可用");
  EXPECT_EQ(snacks.back(), "图片存储暂时不可用");
  EXPECT_EQ(s->draft().error(), "有图片没传上去,删掉再发");
  run(s->send());
  EXPECT_EQ(snacks.back(), "有图片没传上去,删掉再发");
  EXPECT_TRUE(fp.requestsTo("POST", "/forum/v1/posts").empty());
  s->removeImage(1);
  EXPECT_TRUE(s->sendEnabled());

  // Four tiles: no more.
  for (int i = 0; i < 3; ++i) run(s->addImage());
  EXPECT_EQ(s->draft().images.size(), 4u);
  EXPECT_FALSE(s->canAddImage());
  run(s->addImage());
  EXPECT_EQ(snacks.back(), "最多 4 张图");
  EXPECT_EQ(s->draft().images.size(), 4u);
}

TEST_F(ComposeStateTest, PollOptionsKeepTheirKeysAndDurationsRead) {
  auto s = make();
  s->togglePoll();
  s->addPollOption();
  s->setPollOption(0, "a");
  s->setPollOption(1, "b");
  s->setPollOption(2, "c");
  const std::vector<uint64_t> keys = s->pollKeys();
  s->removePollOption(0);
  EXPECT_EQ(s->draft().poll->options, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(s->pollKeys(), (std::vector<uint64_t>{keys[1], keys[2]}));
  s->removePollOption(0);  // two stay
  EXPECT_EQ(s->draft().poll->options.size(), 2u);
  for (int i = 0; i < 4; ++i) s->addPollOption();
  EXPECT_EQ(s->draft().poll->options.size(), 4u);
  s->setPollOption(2, "b");
  EXPECT_EQ(s->draft().poll->error(), "有两项写得一样");

  const std::pair<int64_t, const char*> labels[] = {{5, "5 分钟"},    {59, "59 分钟"}, {60, "1 小时"}, {360, "6 小时"},
                                                    {1439, "23 小时"}, {1440, "1 天"},  {4320, "3 天"}, {10080, "7 天"}};
  for (const auto& [minutes, label] : labels) EXPECT_EQ(composeDurationLabel(minutes), label) << minutes;
  s->togglePoll();
  EXPECT_FALSE(s->draft().poll.has_value());
}

TEST_F(ComposeStateTest, CounterTonesByCodePointsLeft) {
  auto s = make();
  const std::string blanks = "  \n ";
  const std::pair<size_t, int64_t> rows[] = {{501, -1}, {500, 0}, {480, 20}, {479, 21}};
  for (const auto& [n, left] : rows) {
    std::string t;
    for (size_t i = 0; i < n; ++i) t += "字";
    type(*s, blanks + t + blanks);  // white space at the ends is not counted
    EXPECT_EQ(s->draft().remaining(), left) << n;
    EXPECT_EQ(composeCounterTone(left), left < 0 ? CounterTone::danger : left <= 20 ? CounterTone::warn : CounterTone::plain);
    EXPECT_EQ(s->sendEnabled(), left >= 0);
  }
}

TEST_F(ComposeStateTest, EachModeSendsItsBodyInOrder) {
  const FPostPtr origin = fetched(theirs);
  struct Row {
    const char* name;
    nav::ComposeArgs args;
    std::function<void(ComposeState&)> fill;
    std::string body;
  };
  const Json card = Json::parse(R"({"type":"track","id":"t9","extra":{"z":1,"a":2}})");
  const std::vector<Row> rows = {
      {"new post with a poll and a policy", {}, [](ComposeState& s) {
         type(s, "  吃什么  ");
         s.togglePoll();
         s.addPollOption();
         s.setPollOption(0, " 面 ");
         s.setPollOption(2, "饭");
         s.setPollMinutes(60);
         s.setReplyPolicy("following");
       },
       R"({"text":"吃什么","poll":{"options":["面","饭"],"minutes":60},"reply_policy":"following"})"},
      {"reply: no policy", {.origin = origin, .replyToPid = theirs}, [](ComposeState& s) { type(s, "好的"); },
       R"({"text":"好的","reply_to_pid":")" + theirs + R"("})"},
      {"quote: the policy's default", {.origin = origin, .quotePid = theirs}, [](ComposeState& s) { type(s, "看这个"); },
       R"({"text":"看这个","quote_pid":")" + theirs + R"(","reply_policy":"all"})"},
      {"a card as it came", {.card = card}, [](ComposeState&) {},
       R"({"text":"","card":{"type":"track","id":"t9","extra":{"z":1,"a":2}},"reply_policy":"all"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fp.clearRequests();
    closes = 0;
    auto s = make(row.args);
    EXPECT_EQ(s->policyShown(), !row.args.replyToPid);
    row.fill(*s);
    run(s->send());
    const auto sent = bodies("POST", "/forum/v1/posts");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], row.body);
    EXPECT_EQ(closes, 1);
    ASSERT_NE(closedWith, nullptr);
  }

  // An edit: only the text, trimmed, by PATCH; the pictures stay as they were.
  const std::string mine = area_forum::addPost(fp, me.id, "旧的");
  fp.model<area_forum::Model>().posts.at(mine).media = {{{"url", "/forum/v1/media/8x8-1.png"}, {"w", 8}, {"h", 8}}};
  auto edit = make({.edit = fetched(mine)});
  EXPECT_EQ(edit->mode(), ComposeMode::edit);
  EXPECT_FALSE(edit->canAddImage());
  edit->removeImage(0);
  EXPECT_EQ(edit->draft().images.size(), 1u);
  type(*edit, " 新的 ");
  fp.clearRequests();
  run(edit->send());
  EXPECT_EQ(bodies("PATCH", "/forum/v1/posts/" + mine), std::vector<std::string>{R"({"text":"新的"})"});
  EXPECT_EQ(closedWith->text, "新的");
}

TEST_F(ComposeStateTest, ARefusedSendKeepsTheDraft) {
  auto& post = fp.model<area_forum::Model>().posts.at(theirs);
  post.replyPolicy = "following";  // its author does not follow me
  auto s = make({.origin = fetched(theirs), .replyToPid = theirs});
  type(*s, "让我说一句");
  s->togglePoll();
  s->setPollOption(0, "是");
  s->setPollOption(1, "否");
  run(s->send());
  EXPECT_EQ(snacks, std::vector<std::string>{"只有我关注的人能回复"});
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(s->sending());
  EXPECT_TRUE(s->sendEnabled());
  EXPECT_EQ(s->draft().text, "让我说一句");
  EXPECT_EQ(s->draft().poll->options, (std::vector<std::string>{"是", "否"}));
}

TEST_F(ComposeStateTest, LeavingAsksOnlyForSomethingWritten) {
  // Empty: closes without a question.
  auto empty = make();
  run(empty->onPop());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(closedWith, nullptr);

  // One picture: asks; "取消" stays; "不发了" closes with nothing.
  closes = 0;
  auto pictured = make();
  run(pictured->addImage());
  run(pictured->onPop());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(closes, 0);
  leaveAnswer = true;
  run(pictured->onPop());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(pictured->isOpen());

  // During a send: at once, and the send's success closes nothing more.
  closes = 0;
  auto busy = make();
  type(*busy, "发出去");
  Task<void> sending = busy->send();
  EXPECT_TRUE(busy->sending());
  run(busy->onPop());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closes, 1);
  run(std::move(sending));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(closedWith, nullptr);
}

}  // namespace
