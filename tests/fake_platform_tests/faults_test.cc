// Scripted faults and TLS, seen by a bare libsoup client.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "raw_client_fixture.h"

namespace {

using fake::FakePlatform;
using fake::Fault;
using fake::Reply;
using nlohmann::json;
using std::chrono::milliseconds;

// Scripts faults on a local fake server and checks what a plain client then sees: the status and
// headers, the body bytes, the timing of each part, and whether the exchange ended in an error.
// The fixture owns the server and one JSON route, whose run counter tells whether a faulted
// request still reached the handler. Tests register the fault first and send requests afterwards.
// The last test builds a server of its own to try certificate checking.
const std::string kPayload = R"({"items":[1,2,3,4,5,6,7,8,9,10],"more":"abcdefghijklmnopqrstuvwxyz"})";

// GoogleTest builds a new fixture for each test, so routeRuns starts at 0 and no fault carries
// over from one test to the next.
class Faults : public ::testing::Test {
 protected:
  Faults() {
    p.route("GET", "/orders/{no}", [this](fake::Request&) {
      ++routeRuns;
      return Reply::text(200, kPayload, "application/json");
    });
  }
  raw_client::Result get(const std::string& path = "/orders/1") { return raw_client::fetch("GET", p.origin() + path); }
  FakePlatform p;
  int routeRuns = 0;
};

TEST_F(Faults, LateHeadKeepsTheHeadersBackThenAnswersNormally) {
  p.fault("GET", "/orders/{no}", Fault::lateHead(milliseconds(300)));
  auto r = get();
  ASSERT_FALSE(r.failed()) << r.errorMessage;
  // Ten milliseconds of slack under the scripted 300, so a timer that fires slightly early does
  // not fail the test.
  EXPECT_GE(r.headMs, 290);
  EXPECT_EQ(r.body, kPayload);
}

TEST_F(Faults, TrickleSendsTheBodyInSmallSpacedPieces) {
  p.fault("GET", "/orders/{no}", Fault::trickle(10, milliseconds(30)));
  auto r = get();
  ASSERT_FALSE(r.failed()) << r.errorMessage;
  EXPECT_TRUE(r.bodyComplete);
  EXPECT_EQ(r.body, kPayload);
  EXPECT_EQ(r.header("Content-Length"), std::to_string(kPayload.size()));
  // The payload is 68 bytes, so this is (68 + 9) / 10 = 7 pieces, the last one holding 8 bytes.
  // Two pieces may arrive in one read, so 6 reads are enough. Seven pieces have 6 gaps of 30 ms,
  // and the time check asks for 5 of them, 150 ms.
  const int pieces = static_cast<int>((kPayload.size() + 9) / 10);
  EXPECT_GE(r.chunks, pieces - 1);
  EXPECT_GE(r.endMs - r.headMs, 30.0 * (pieces - 2));  // the head first, then the spaced body
}

TEST_F(Faults, DropBeforeHeadGivesNoHeadAndAnError) {
  p.fault("", "/orders/{no}", Fault::dropBeforeHead());
  auto r = get();
  EXPECT_FALSE(r.gotHead);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(routeRuns, 1);  // by default the route still ran (its side effects happened)
  // Removes the first fault so that the next request meets just the one that skips the route. The
  // counter stands at 1 here, and staying at 1 proves the handler did not run again.
  p.clearFaults();
  p.fault("", "/orders/{no}", Fault::dropBeforeHead().withoutRoute());
  EXPECT_TRUE(get().failed());
  EXPECT_EQ(routeRuns, 1);
}

TEST_F(Faults, DropAfterHeadSendsTheHeadThenCutsTheBody) {
  p.fault("GET", "/orders/{no}", Fault::dropAfterHead());
  auto r = get();
  EXPECT_TRUE(r.gotHead);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Length"), std::to_string(kPayload.size()));
  EXPECT_FALSE(r.bodyComplete);
  EXPECT_TRUE(r.failed());
  // How much body slips out before the cut is left open; it must merely be shorter than the 68
  // bytes the header announced.
  EXPECT_LT(r.body.size(), kPayload.size());
}

TEST_F(Faults, DropAfterBodyCutsOnceThatMuchBodyWentOut) {
  p.fault("GET", "/orders/{no}", Fault::dropAfterBody(12, 4));
  auto r = get();
  EXPECT_TRUE(r.gotHead);
  EXPECT_TRUE(r.failed());
  EXPECT_FALSE(r.bodyComplete);
  EXPECT_EQ(r.header("Content-Length"), std::to_string(kPayload.size()));
  // The client keeps what it read before the error, because each read is appended as it arrives.
  EXPECT_EQ(r.body, kPayload.substr(0, 12));
}

TEST_F(Faults, RepliesWithoutLengthGoChunked) {
  p.route("GET", "/nolength", [](Request&) {
    Reply r = Reply::text(200, kPayload, "text/plain");
    // Without an announced size the body's end has to be marked in another way, here by chunked
    // framing. libsoup strips that framing, so the body still compares equal to the payload.
    r.withLength = false;
    return r;
  });
  // The plain pass has to come first: the fault added in the second pass stays registered.
  for (bool trickled : {false, true}) {
    if (trickled) p.fault("GET", "/nolength", Fault::trickle(7, milliseconds(2)));
    auto r = get("/nolength");
    ASSERT_FALSE(r.failed()) << r.errorMessage;
    EXPECT_EQ(r.body, kPayload);
    EXPECT_FALSE(r.header("Content-Length"));
    EXPECT_EQ(r.header("Transfer-Encoding"), "chunked");
  }
}

TEST_F(Faults, ReplacementBodiesAreSentAsScripted) {
  struct Case {
    std::string label;
    Fault fault;
    int status;
    std::string contentType;
  };
  const Case cases[] = {
      {"status and body", Fault::reply(418, R"({"detail":{"message":"茶壶","code":7}})"), 418, "application/json"},
      {"html 500", Fault::html500(), 500, "text/html; charset=utf-8"},
      {"invalid utf-8", Fault::invalidUtf8(), 200, "application/json"},
      {"not json", Fault::notJson(), 200, "application/json"},
  };
  for (const auto& c : cases) {
    // The cases share one path, so the previous case's fault has to go before the next is added.
    p.clearFaults();
    p.fault("GET", "/orders/{no}", c.fault);
    auto r = get();
    ASSERT_FALSE(r.failed()) << c.label << ": " << r.errorMessage;
    EXPECT_EQ(r.status, c.status) << c.label;
    EXPECT_EQ(r.header("Content-Type"), c.contentType) << c.label;
    EXPECT_EQ(r.body, c.fault.replacement->body) << c.label;
  }
  EXPECT_EQ(routeRuns, 0);  // a replaced reply skips the route
  const std::string invalid = Fault::invalidUtf8().replacement->body;
  EXPECT_FALSE(g_utf8_validate(invalid.data(), static_cast<gssize>(invalid.size()), nullptr));
  // With exceptions turned off, parse returns a discarded value for bad input instead of throwing.
  EXPECT_TRUE(json::parse(Fault::notJson().replacement->body, nullptr, false).is_discarded());
  EXPECT_NE(Fault::html500().replacement->body.find("<html>"), std::string::npos);
}

TEST_F(Faults, CountedFaultsRunOutAndOnlyTheirPathAndMethodAreHit) {
  p.route("POST", "/orders/{no}", [](fake::Request&) { return Reply::empty(); });
  // The POST fits the path but not the method, so it uses up neither of the two. The count belongs
  // to the path pattern: /orders/1 and /orders/2 spend it together, and /orders/3 gets the route's
  // own 200.
  p.fault("GET", "/orders/{no}", Fault::reply(503, "{}").times(2));
  EXPECT_EQ(raw_client::fetch("POST", p.origin() + "/orders/1").status, 204);  // other method
  EXPECT_EQ(get("/orders/1").status, 503);
  EXPECT_EQ(get("/orders/2").status, 503);
  EXPECT_EQ(get("/orders/3").status, 200);
}

TEST(FakePlatformTls, AVerifyingClientRefusesTheCertificateAndAnAcceptingOneGetsThrough) {
  FakePlatform p(FakePlatform::Options{.tls = true});
  p.route("GET", "/config", [](fake::Request&) { return Reply::json({{"ok", true}}); });
  ASSERT_EQ(p.origin().rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(p.wsOrigin().rfind("wss://", 0), 0u);

  auto refused = raw_client::fetch("GET", p.origin() + "/config");
  EXPECT_FALSE(refused.gotHead);
  EXPECT_EQ(refused.errorDomain, G_TLS_ERROR) << refused.errorMessage;
  // Has to be checked before the accepting fetch below, which does reach the server.
  EXPECT_TRUE(p.requests().empty());  // nothing got through

  auto accepted = raw_client::fetch("GET", p.origin() + "/config", "", {}, {.acceptAnyCertificate = true});
  ASSERT_FALSE(accepted.failed()) << accepted.errorMessage;
  EXPECT_EQ(json::parse(accepted.body), json({{"ok", true}}));
  EXPECT_EQ(raw_client::peerCertificatePem(p.origin() + "/config"), p.certificatePem());
}

}  // namespace
