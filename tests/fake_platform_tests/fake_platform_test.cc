// The fake platform's routing, recording, auth and area registration, seen over real HTTP.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "raw_client_fixture.h"
#include "shared/models/iso_time.h"
#include "support/main_loop.h"

namespace {

using fake::FakePlatform;
using fake::Reply;
using fake::Request;
using nlohmann::json;

// An area registered the way every area file does it; its routes appear on every platform,
// its seed data only after seed().
struct NotesModel {
  // Empty until seeded, which the route answers as [].
  std::vector<std::string> notes;
};
void installNotes(FakePlatform& p) {
  // The model is looked up on each request, so notes seeded after the route was installed still
  // show.
  p.route("GET", "/notes", [&p](Request&) { return Reply::json(p.model<NotesModel>().notes); });
}
void seedNotes(FakePlatform& p) { p.model<NotesModel>().notes = {"seeded"}; }
FAKE_PLATFORM_AREA(notes_for_tests, installNotes, seedNotes);

TEST(FakePlatform, RoutesDecodeSegmentsAndQueryAndRecordWhatWasSent) {
  FakePlatform p;
  Request seen;
  p.route("POST", "/t/orders/{no}/events", [&](Request& req) {
    // Copied, so the decoded request can be checked after the handler has returned.
    seen = req;
    return Reply::json({{"ok", true}}, 201);
  });
  // The escapes cover each decoding rule: %2B is a plus, %20 a space and %E4%BD%A0 the three UTF-8
  // bytes of 你, while a bare plus in the query means a space. Decoding twice would show, as b%2Bc
  // would end up as "b c".
  const std::string url = p.origin() + "/t/orders/A%2BB%20%E4%BD%A0/events?flag&tag=a&tag=b%2Bc&empty=&q=x+y";
  auto r = raw_client::fetch("POST", url, R"({"n":1})", {{"X-App-Build", "42"}});
  ASSERT_FALSE(r.failed()) << r.errorMessage;
  ASSERT_EQ(r.status, 201) << p.requests().back().path;
  EXPECT_EQ(json::parse(r.body), json({{"ok", true}}));

  EXPECT_EQ(seen.param("no"), "A+B 你");
  EXPECT_EQ(seen.queryValues("tag"), (std::vector<std::string>{"a", "b+c"}));
  EXPECT_TRUE(seen.hasQuery("flag"));
  EXPECT_EQ(seen.queryValue("flag"), "");
  // Pairs keep the order they were sent in, repeats included: flag, tag, tag, empty, q. That puts
  // "empty" at index 3.
  EXPECT_EQ(seen.query[0].second, std::nullopt);  // bare key, no "="
  EXPECT_EQ(seen.query[3].second, std::optional<std::string>(""));  // "empty=" keeps its "="
  EXPECT_EQ(seen.queryValue("q"), "x y");
  EXPECT_FALSE(seen.hasQuery("missing"));
  EXPECT_EQ(seen.jsonBody(), json({{"n", 1}}));

  ASSERT_EQ(p.requests().size(), 1u);
  const auto& rec = p.requests()[0];
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.path, "/t/orders/A+B 你/events");  // libsoup decodes the path
  // Unlike the path, the query is recorded exactly as sent, escapes and all.
  EXPECT_EQ(rec.rawQuery, "flag&tag=a&tag=b%2Bc&empty=&q=x+y");
  EXPECT_TRUE(rec.hasQueryString);
  // Sent as X-App-Build and asked for in lower case: header names match whatever their case.
  EXPECT_EQ(rec.header("x-app-build"), "42");
  // The test passes no content type itself; the client side adds it to the request.
  EXPECT_EQ(rec.header("Content-Type"), "application/json");
  EXPECT_EQ(rec.body, R"({"n":1})");
  // The lookup takes the decoded path, not the escaped form in the URL.
  EXPECT_EQ(p.requestsTo("POST", "/t/orders/A+B 你/events").size(), 1u);

  // A path with no "?" at all is told apart from an empty query.
  raw_client::fetch("GET", p.origin() + "/nothing");
  // No route matches /nothing, yet the request is recorded all the same.
  EXPECT_FALSE(p.requests().back().hasQueryString);
}

TEST(FakePlatform, AnswersErrorsAsJsonDetail) {
  FakePlatform p;
  p.route("GET", "/items/{id}", [](Request& req) -> Reply {
    // A text given to HttpError becomes the value of "detail"; withDetail puts a whole object
    // there instead.
    if (req.param("id") == "gone") throw fake::HttpError(404, "商品不存在");
    if (req.param("id") == "coded") throw fake::HttpError::withDetail(409, {{"message", "库存不足"}, {"code", 4091}});
    if (req.param("id") == "broken") req.jsonBody();
    return Reply::empty();
  });
  // The handler catches nothing, so a body that does not parse has to become a 400 outside it.
  p.route("POST", "/items/{id}", [](Request& req) { return Reply::json(req.jsonBody()); });
  struct Case {
    std::string method, path, body;
    int status;
    json reply;
  };
  // A known path with an unregistered method is a 405, since /items/{id} has only GET and POST; a
  // path that fits no pattern is a 404.
  const Case cases[] = {
      {"GET", "/items/gone", "", 404, {{"detail", "商品不存在"}}},
      {"GET", "/items/coded", "", 409, {{"detail", {{"message", "库存不足"}, {"code", 4091}}}}},
      {"GET", "/nowhere", "", 404, {{"detail", "Not Found"}}},
      {"DELETE", "/items/1", "", 405, {{"detail", "Method Not Allowed"}}},
      {"GET", "/items/", "", 404, {{"detail", "Not Found"}}},  // an empty segment is no id
  };
  for (const auto& c : cases) {
    auto r = raw_client::fetch(c.method, p.origin() + c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(json::parse(r.body), c.reply) << c.path;
  }
  // Kept out of the table because the wording of the parse error is not fixed: only its being a
  // string is checked.
  auto bad = raw_client::fetch("POST", p.origin() + "/items/1", "{nope");
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(json::parse(bad.body)["detail"].is_string());
  auto ok = raw_client::fetch("GET", p.origin() + "/items/1");
  EXPECT_EQ(ok.status, 204);
  EXPECT_EQ(ok.body, "");
}

TEST(FakePlatform, RequireUserRefusesMissingUnknownAndRevokedTokens) {
  FakePlatform p;
  p.route("GET", "/auth/me", [&p](Request& req) {
    // The handler has no check of its own, so requireUser must not return for a refused token.
    const auto& u = p.requireUser(req);
    return Reply::json({{"id", u.id}, {"role", u.role}});
  });
  auto [user, token] = p.signedInUser("小明");
  // A second token for the same user: revoking it must leave the first one working, as the last
  // case shows.
  const std::string revoked = p.issueToken(user.id);
  p.revokeToken(revoked);
  struct Case {
    std::string label;
    fake::Headers headers;
    int status;
  };
  // "not bearer" carries the live token under another scheme, so it is the scheme alone that gets
  // it refused.
  const Case cases[] = {
      {"no header", {}, 401},
      {"not bearer", {{"Authorization", "Basic " + token}}, 401},
      {"unknown token", {{"Authorization", "Bearer nope"}}, 401},
      {"revoked token", {{"Authorization", "Bearer " + revoked}}, 401},
      {"live token", {{"Authorization", "Bearer " + token}}, 200},
  };
  for (const auto& c : cases) {
    auto r = raw_client::fetch("GET", p.origin() + "/auth/me", "", c.headers);
    EXPECT_EQ(r.status, c.status) << c.label;
    auto body = json::parse(r.body);
    if (c.status == 401) {
      EXPECT_TRUE(body["detail"].is_string()) << c.label;
    } else {
      EXPECT_EQ(body, json({{"id", user.id}, {"role", "customer"}}));
    }
  }
  EXPECT_NE(p.findUser(user.id), nullptr);
  EXPECT_EQ(p.userForToken(token), user.id);
}

TEST(FakePlatform, AsyncRoutesAnswerLaterAndAHandlerThatForgetsStillAnswers) {
  FakePlatform p;
  // Declared outside the handler to keep the responder alive after the handler returns, until the
  // timer answers and for the checks that follow.
  std::shared_ptr<fake::Responder> parked;
  // The answer is timed from the request's arrival: a busy machine may connect late.
  p.routeAsync("GET", "/wait", [&](Request&, std::shared_ptr<fake::Responder> r) {
    parked = r;
    p.later(std::chrono::milliseconds(150), [&] { parked->send(Reply::json({{"status", "confirmed"}})); });
  });
  // The responder is dropped unanswered when this handler returns, and the client must get a 500
  // rather than wait on.
  p.routeAsync("GET", "/forgetful", [](Request&, std::shared_ptr<fake::Responder>) {});
  auto r = raw_client::fetch("GET", p.origin() + "/wait");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body)["status"], "confirmed");
  // 10 ms less than the delay, to leave slack for timer rounding.
  EXPECT_GE(r.headMs, 140);
  EXPECT_TRUE(parked->done());
  parked->send(Reply::empty());  // a second answer is ignored

  auto f = raw_client::fetch("GET", p.origin() + "/forgetful");
  EXPECT_EQ(f.status, 500);
}

TEST(FakePlatform, AreasInstallOnEveryPlatformAndSeedOnlyWhenAsked) {
  FakePlatform bare;
  EXPECT_EQ(json::parse(raw_client::fetch("GET", bare.origin() + "/notes").body), json::array());
  // Seeding happens during construction here, so the first request already finds the note.
  FakePlatform seeded(FakePlatform::Options{.seed = true});
  EXPECT_EQ(json::parse(raw_client::fetch("GET", seeded.origin() + "/notes").body), json({"seeded"}));
  seeded.seed();  // once only
  EXPECT_EQ(seeded.model<NotesModel>().notes.size(), 1u);
}

// A phone nobody has is a 404 at once; the search once ran its bound away and hung.
TEST(FakePlatform, FindByPhoneAnswersForUnknownPhones) {
  FakePlatform p;
  auto [me, token] = p.signedInUser("小明");
  fake::User other = p.signedInUser("小红").first;
  // `other` is a copy, so the phone has to be set on the platform's own record for the search to
  // find it.
  p.findUser(other.id)->phone = "13900001111";
  const fake::Headers auth{{"Authorization", "Bearer " + token}};
  const auto unknown = raw_client::fetch("POST", p.origin() + "/social/v1/find-by-phone",
                                         json({{"phone", "13000000000"}}).dump(), auth);
  EXPECT_EQ(unknown.status, 404) << unknown.body;
  // The status alone would also pass for a slow answer; this bound holds the search to a prompt
  // one.
  EXPECT_LT(unknown.headMs, 2000);
  const auto known = raw_client::fetch("POST", p.origin() + "/social/v1/find-by-phone",
                                       json({{"phone", "13900001111"}}).dump(), auth);
  ASSERT_EQ(known.status, 200) << known.body;
  EXPECT_EQ(json::parse(known.body)["id"], other.id);
}

// The fake's times carry their zone: written in one zone and read in another, they are
// still the same instant (the app under make run reads them in China's zone).
TEST(FakePlatform, StampsCarryTheirZone) {
  const char* before = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards `before` serves only
  // to tell an unset TZ from an empty one.
  const std::string kept = before ? before : "";
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the new TZ; each change below needs the same call.
  tzset();
  const std::string now = fake::stamp(), later = fake::stamp(15);
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  const auto wall = std::chrono::system_clock::now();
  const auto read = iso_time::parse(now), readLater = iso_time::parse(later);
  // Restored before the assertions: a failing ASSERT leaves the function at once and would leave
  // later tests in the Shanghai zone.
  if (before) setenv("TZ", kept.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  ASSERT_TRUE(read && readLater) << now;
  // A stamp without its zone would be read 8 hours off, 28800 seconds, far beyond the 5 allowed
  // for the time between writing and reading the clock.
  EXPECT_LT(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(*read - wall)).count(), 5) << now;
  // The argument of stamp is in minutes. The two stamps are taken one after the other, and the
  // cast drops any odd seconds between them.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::minutes>(*readLater - *read).count(), 15);
}

}  // namespace
