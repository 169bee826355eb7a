// The sign-in form's state against the fake platform, on the virtual clock: what the
// fields accept, the code request with its cooldown and slider check, and signing in.
#include "area_auth.h"
#include "shared/start/sms_login_state.h"
#include "startup_support.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// A form reports outwards in two ways, messages through toast and success through its callback;
// the fixture collects both so that a test can check them after each awaited step.
class SmsLoginTest : public StartupTest {
 protected:
  test_loop::VirtualClock clock;
  std::vector<std::string> toasts;
  int loggedIn = 0;

  // The callbacks capture this, so a form must not outlive the fixture. Forms built in one test
  // add to the same toasts and the same loggedIn.
  std::shared_ptr<SmsLoginState> form(bool alt = false) {
    auto s = std::make_shared<SmsLoginState>(api, [this] { ++loggedIn; }, alt);
    s->toast.connect([this](const std::string& t) { toasts.push_back(t); });
    return s;
  }
  area_auth::Model& auth() { return fp.model<area_auth::Model>(); }
  // Only the newest message, or an empty string before the first one.
  std::string lastToast() const { return toasts.empty() ? "" : toasts.back(); }
};

TEST_F(SmsLoginTest, FieldsKeepDigitsOnlyUpToTheirLength) {
  auto s = form();
  struct Case {
    std::string typed, phone, code;
  } cases[] = {
      {"13800138000", "13800138000", "138001"},
      {"138 0013 8000 99", "13800138000", "138001"},
      {"+86-138abc", "86138", "86138"},
      {"１３８", "", ""},  // full-width digits are not digits here
      {"", "", ""},
  };
  // Each text goes through both fields: the phone keeps the first 11 digits, the code the first 6.
  // "+86-138abc" loses its signs and letters but keeps 86, so a country code uses up part of the
  // 11.
  for (const auto& c : cases) {
    EXPECT_EQ(s->setPhone(c.typed), c.phone) << c.typed;
    EXPECT_EQ(s->setCode(c.typed), c.code) << c.typed;
  }
  // One case passes; the others break one rule each: the first digit is not 1, there are 10
  // digits, there are 12.
  for (auto [phone, ok] : std::vector<std::pair<std::string, bool>>{
           {"13800138000", true}, {"23800138000", false}, {"1380013800", false}, {"138001380000", false}}) {
    EXPECT_EQ(SmsLoginState::validPhone(phone), ok) << phone;
  }
  // Positions round to the nearest whole percent with halves going up. The readout rounds the same
  // way, so the user sees the number that is sent.
  EXPECT_EQ(SmsLoginState::slideOf(36.6), 37);
  EXPECT_EQ(SmsLoginState::slideOf(36.5), 37);
  EXPECT_EQ(SmsLoginState::slideOf(36.4), 36);
  EXPECT_EQ(SmsLoginState::sliderReadout(36.6), "当前 37%");
  EXPECT_EQ(SmsLoginState::sliderPrompt(37), "请把滑块拖到高亮刻度处(37%)");
}

TEST_F(SmsLoginTest, AnAcceptedRequestFillsTheDevCodeAndCoolsDownForSixtySeconds) {
  auto s = form();
  // Refused before the server: no cooldown.
  s->setPhone("2380013800");
  test_loop::await(s->sendCode());
  EXPECT_EQ(lastToast(), "请输入 11 位手机号");
  // The fault serves one request, so the second sendCode() below reaches the platform's own
  // handler.
  fp.fault("POST", "/auth/sms-code", fake::Fault::reply(409, R"({"detail":"发送太频繁"})").times(1));
  s->setPhone("13912345678");
  test_loop::await(s->sendCode());
  EXPECT_EQ(lastToast(), "发送太频繁");  // a 409 without captcha_required is only a message
  EXPECT_EQ(s->sendLabel(), "获取验证码");
  EXPECT_TRUE(s->sendEnabled());

  test_loop::await(s->sendCode());
  // Read from the platform's model, so the checks hold whatever code it issued.
  const std::string sent = auth().codes.at("13912345678");
  EXPECT_EQ(s->code(), sent);
  EXPECT_EQ(lastToast(), "开发模式:验证码 " + sent + " 已自动填入");
  EXPECT_EQ(s->sendLabel(), "60s");
  EXPECT_FALSE(s->sendEnabled());
  // The label starts at 60s and loses one with each second, down to 1s after 59 of them. The
  // sixtieth brings the button back, so 0s is not shown.
  for (int left = 59; left >= 1; --left) {
    kv_clock::advance(1s);
    EXPECT_EQ(s->sendLabel(), std::to_string(left) + "s");
  }
  kv_clock::advance(1s);
  EXPECT_EQ(s->sendLabel(), "获取验证码");
  EXPECT_TRUE(s->sendEnabled());
  // The cooldown has to stop its own timer; one that kept ticking would still be pending here.
  EXPECT_EQ(timer::pendingVirtual(), 0u);

  // Without a dev code the server only says it sent one.
  auth().devCodes = false;
  // The code from the first request is still in the field and would hide whether this request
  // filled anything in.
  s->setCode("");
  test_loop::await(s->sendCode());
  EXPECT_EQ(lastToast(), "验证码已发送");
  EXPECT_EQ(s->code(), "");
}

TEST_F(SmsLoginTest, TheSliderCheckRepeatsTheRequestWithTheRoundedPositionAndTicket) {
  auth().captchaPhones.insert("13912345678");
  // The challenge aims at 37.
  fp.route("GET", "/auth/slider", [this](fake::Request&) {
    // This route replaces the platform's challenge, so it also enters the ticket in the model,
    // where reply and table then agree on 37.
    auth().sliderTickets["t37"] = 37;
    return fake::Reply::json({{"ticket", "t37"}, {"target", 37}});
  });
  auto s = form();
  std::vector<int> asked;
  std::vector<std::optional<double>> answers{36.6};
  // Plays the user at the slider: the first call answers 36.6, and later calls find answers empty
  // and return nothing, which counts as cancelling.
  s->askSlider = [&](int target) -> Task<std::optional<double>> {
    asked.push_back(target);
    std::optional<double> a = answers.empty() ? std::nullopt : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    co_return a;
  };
  s->setPhone("13912345678");
  test_loop::await(s->sendCode());
  EXPECT_EQ(asked, std::vector<int>{37});
  const auto requests = fp.requestsTo("POST", "/auth/sms-code");
  // The first request earns the challenge and the second repeats it with the answer. 36.6 has to
  // arrive as 37; cut to 36 it would miss the target.
  ASSERT_EQ(requests.size(), 2u);
  const json retried = requests[1].jsonBody();
  EXPECT_EQ(retried["slide"], 37);
  EXPECT_EQ(retried["ticket"], "t37");
  EXPECT_EQ(s->sendLabel(), "60s");

  // Cancelled: nothing more is sent; a challenge that cannot be fetched is only a message.
  kv_clock::advance(60s);
  test_loop::await(s->sendCode());
  // Two requests came from the first round. The third is the one that met the challenge again, and
  // the cancelled slider keeps a fourth from following.
  EXPECT_EQ(fp.requestsTo("POST", "/auth/sms-code").size(), 3u);
  EXPECT_EQ(s->sendLabel(), "获取验证码");
  fp.fault("GET", "/auth/slider", fake::Fault::reply(503, R"({"detail":"验证服务不可用"})"));
  test_loop::await(s->sendCode());
  EXPECT_EQ(lastToast(), "验证服务不可用");
  // Still the two earlier challenges: without a target the slider is not opened.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(SmsLoginTest, SigningInChecksTheFormThenSignsInBothModesAlike) {
  fp.seedFirst("auth");
  auto s = form();
  struct Case {
    std::string phone, code;
    bool agreed;
    std::string toast;
  } refused[] = {
      {"1380013800", "123456", true, "请输入 11 位手机号"},
      {"13800138000", "12345", true, "请输入 6 位数字验证码"},
      {"13800138000", "123456", false, "请先阅读并勾选同意《用户协议》和《隐私政策》"},
  };
  // Each row breaks one rule and keeps the other two, so the message tells which check refused it.
  for (const auto& c : refused) {
    s->setPhone(c.phone);
    s->setCode(c.code);
    s->setAgreed(c.agreed);
    test_loop::await(s->login());
    EXPECT_EQ(lastToast(), c.toast);
  }
  EXPECT_TRUE(fp.requestsTo("POST", "/auth/sms-login").empty());

  // A wrong code: the message, the button back, the fields as typed.
  s->setAgreed(true);
  // The form stays in this mode to the end, so the successful sign-in below is made from it too.
  s->setMode(1);
  EXPECT_EQ(s->loginLabel(), "注册");
  s->setPhone("13800138000");
  s->setCode("654321");
  test_loop::await(s->login());
  EXPECT_EQ(lastToast(), "验证码错误或已过期");
  EXPECT_FALSE(s->busy());
  EXPECT_EQ(s->loginLabel(), "注册");
  EXPECT_EQ(s->code(), "654321");

  // Register mode sends the same sign-in request.
  test_loop::await(s->sendCode());
  // No setCode() is needed: the code request has just replaced 654321 with the dev code.
  test_loop::await(s->login());
  EXPECT_EQ(loggedIn, 1);
  EXPECT_EQ(api.phone(), "13800138000");
  EXPECT_EQ(api.userId(), area_auth::demoUser(fp));
  // The wrong code was sent as well, so the successful attempt is the last request.
  const json body = fp.requestsTo("POST", "/auth/sms-login").back().jsonBody();
  EXPECT_EQ(body["role"], "customer");
}

TEST_F(SmsLoginTest, TheAlternativePanelOpensFirstAndSignsInLikeTheForm) {
  auto s = form(true);
  EXPECT_TRUE(s->alt());
  s->setPhone("13800138000");
  s->showAlt(false);
  EXPECT_FALSE(s->alt());
  s->showAlt(true);
  EXPECT_EQ(s->phone(), "13800138000");  // switching keeps what was typed
  // Takes the part of the panel, which signs in by itself; altLoggedIn() then only passes the news
  // to the form's callback.
  signIn();
  s->altLoggedIn();
  EXPECT_EQ(loggedIn, 1);
  s->unmount();
  s->altLoggedIn();
  EXPECT_EQ(loggedIn, 1);  // a page that has gone is told nothing
  EXPECT_FALSE(form(false)->alt());
}

}  // namespace
