// One scanned code at a time: login codes, cards and other content, against the fake.
#include "app/chat/api.h"
#include "app/qr_login/qr_scan_state.h"
#include "area_chat.h"
#include "devices_support.h"

namespace {

using Json = ApiClient::Json;

// Signs in and turns the callbacks of QrScanState into lines of text in did, so a test can compare
// the exact calls and their order. The callbacks capture the fixture, so a state must not call
// them after the fixture is gone.
class ScanTest : public devices_test::QrSignedInTest {
 protected:
  ScanTest() { signIn(); }

  // What the page was asked to do, in order.
  std::vector<std::string> did;
  Json confirmed;
  // While set, the content sheet stays open until it completes.
  std::optional<Completer<bool>> sheetOpen;

  std::shared_ptr<QrScanState> state() {
    QrScanState::Host h;
    h.cannot = [this](std::string title, std::string message) -> Task<void> {
      did.push_back("cannot " + title + ": " + message);
      co_return;
    };
    h.confirm = [this](Json reply) {
      did.push_back("confirm");
      confirmed = std::move(reply);
    };
    h.profile = [this](int64_t id) { did.push_back("profile " + std::to_string(id)); };
    h.publicChat = [this](Json chat) -> Task<void> {
      did.push_back("chat " + chat["title"].get<std::string>());
      co_return;
    };
    // The chat's own resolve, as the app installs it.
    h.resolveCard = [](ApiClient client, std::optional<std::string> publicId, std::string username) {
      return chat::ChatApi::resolveCard(std::move(client), std::move(publicId), std::move(username));
    };
    h.content = [this](std::string text) -> Task<void> {
      did.push_back("content " + text);
      if (sheetOpen) co_await *sheetOpen;
    };
    return std::make_shared<QrScanState>(api, h);
  }
  // Feeds one code and runs the loop until the state is ready again, at most five seconds. It
  // suits codes after which scanning resumes; a confirmed login or an opened profile leaves busy
  // set, so those tests wait on did instead.
  void scan(QrScanState& s, const std::string& code) {
    detach(s.onCode(code));
    test_loop::runUntil([&] { return !s.busy(); }, std::chrono::seconds(5));
  }
  // A desktop's waiting QR session.
  std::string desktopSession() {
    ApiClient desktop(fp.origin());
    return run(desktop.createQrLogin("linux"))["sid"].get<std::string>();
  }
};

TEST_F(ScanTest, ALoginCodeIsScannedAndHandedToTheConfirmation) {
  auto s = state();
  const std::string sid = desktopSession();
  // The spaces and the newline must be cut off: the request checked below has the bare sid in its
  // path.
  detach(s->onCode("  https://corvane.com/l/" + sid + " \n"));
  ASSERT_TRUE(test_loop::runUntil([&] { return !did.empty(); }));
  EXPECT_EQ(did, std::vector<std::string>{"confirm"});
  EXPECT_EQ(fp.requestsTo("POST", "/auth/qr/sessions/" + sid + "/scan").size(), 1u);
  EXPECT_EQ(confirmed["sid"], sid);
  EXPECT_EQ(confirmed["client"], "desktop");
  EXPECT_TRUE(confirmed.contains("created_at"));
  EXPECT_TRUE(s->busy());  // the page is replaced; it takes no further codes
}

TEST_F(ScanTest, AFailedScanSaysSoAndScanningGoesOn) {
  auto s = state();
  const std::string sid = desktopSession();
  ApiClient other(fp.origin());
  auto [u, t] = fp.signedInUser("先扫的人");
  // Gives the client a ready session, with no login steps, so that another account can scan first.
  other.testSession({.token = t, .userId = u.id, .name = {}, .phone = {}, .role = "customer", .shopId = {}, .tokenAt = {}});
  run(other.scanQrLogin(sid));  // no longer pending
  scan(*s, "https://corvane.com/l/" + sid);
  EXPECT_EQ(did, std::vector<std::string>{"cannot 登录不了: 二维码已失效"});
  EXPECT_FALSE(s->busy());
}

TEST_F(ScanTest, CardsOpenTheirUserOrPublicChat) {
  auto& chats = fp.model<area_chat::Model>();
  const fake::User& card = fp.addUser(fake::User{1111112, "13900000012", "名片主人", "customer"});
  // Makes @card_owner lead to the same user as u1111112, which is the letter u and the user's id.
  chats.users[card.id].username = "card_owner";
  const int64_t group = area_chat::createChat(fp, "group", "公开群", {card.id});
  chats.chats[group].username = "open_group";
  struct Case {
    std::string code, did;
    bool resumes;  // else the page was replaced by the profile
  };
  const std::vector<Case> cases = {
      {"https://corvane.com/u/u1111112", "profile 1111112", false},
      {"https://www.corvane.com/@card_owner", "profile 1111112", false},
      {"https://corvane.com/@open_group", "chat 公开群", true},
      {"https://corvane.com/@nobody_here", "cannot 打不开这张名片: 没有这个用户名", true},
      // A chat the opening page cannot read (a strict reader throws): one Chinese text.
      {"https://corvane.com/@odd_group", "cannot 打不开这张名片: 出了点问题,请稍后再试", true},
  };
  // The title is the number 5, so reading it as a string in publicChat throws before anything is
  // recorded, and did holds only the cannot line.
  fp.fault("GET", "/social/v1/resolve/odd_group", fake::Fault::reply(200, R"({"type":"chat","chat":{"title":5}})"));
  for (const Case& c : cases) {
    did.clear();
    // A fresh state for each case, because a profile leaves the old one busy and a busy state
    // drops codes.
    auto s = state();
    detach(s->onCode(c.code));
    ASSERT_TRUE(test_loop::runUntil([&] { return !did.empty(); })) << c.code;
    // The wait above ends at the first recorded call; this lets a second one show up and lets busy
    // fall where scanning resumes.
    test_loop::settle();
    EXPECT_EQ(did, std::vector<std::string>{c.did}) << c.code;
    EXPECT_EQ(s->busy(), !c.resumes) << c.code;
  }
}

TEST_F(ScanTest, OtherTextGoesToTheSheetAndCodesWhileBusyAreDropped) {
  auto s = state();
  // Holds the content callback open, which keeps the state busy until complete is called.
  sheetOpen.emplace();
  detach(s->onCode("https://example.com/page"));
  ASSERT_TRUE(test_loop::runUntil([&] { return !did.empty(); }));
  detach(s->onCode("second code"));
  detach(s->onCode("   "));
  test_loop::settle();
  EXPECT_EQ(did, std::vector<std::string>{"content https://example.com/page"});
  sheetOpen->complete(true);
  ASSERT_TRUE(test_loop::runUntil([&] { return !s->busy(); }));
  // With no completer the next content call ends at once, so scan can see busy fall.
  sheetOpen.reset();
  scan(*s, "just some text");
  EXPECT_EQ(did.back(), "content just some text");
}

}  // namespace
