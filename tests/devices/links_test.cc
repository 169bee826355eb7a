// The login-link and session-token readers.
#include <glib.h>

#include "app/qr_login/qr_login.h"
#include "devices_support.h"

namespace {

// 32 characters is the shortest id the table accepts, and 64 the longest: the rows with 31 and 65
// are refused.
const std::string k32(32, 'a');

TEST(LoginLink, AcceptsOnlyServiceLoginPathsWithAWellFormedId) {
  // True only if both origin setters succeeded. The accepted hosts below depend on those origins,
  // so a failure here would make the whole table meaningless.
  ASSERT_TRUE(devices_test::originsSet);
  struct Case {
    std::string text;
    std::optional<std::string> sid;
  };
  // 5 characters plus 27 make 32, the shortest accepted length, with upper and lower case, a
  // digit, an underscore and a hyphen in one id.
  const std::string mixed = "Ab0_-" + std::string(27, 'z');
  const std::vector<Case> cases = {
      {"https://corvane.com/l/" + k32, k32},
      {"  http://www.corvane.com/l/" + mixed + "\n", mixed},
      {"https://CORVANE.com/l/" + k32, k32},                       // host case
      {"https://corvane.com//l//" + k32 + "/", k32},               // empty segments
      {"https://api.corvane.com/l/" + k32, k32},                   // the API's host
      {"https://corvane.com:8443/l/" + k32 + "?x=1#f", k32},       // port, query, fragment unread
      {"https://corvane.com/l/" + std::string(64, 'b'), std::string(64, 'b')},
      {"https://corvane.com/l/" + std::string(31, 'a'), std::nullopt},
      {"https://corvane.com/l/" + std::string(65, 'a'), std::nullopt},
      {"https://corvane.com/l/" + std::string(31, 'a') + ".", std::nullopt},
      {"https://corvane.com/l/" + k32 + "/more", std::nullopt},
      {"https://corvane.com/x/" + k32, std::nullopt},
      {"https://evil.com/l/" + k32, std::nullopt},
      {"https://corvane.com.evil.com/l/" + k32, std::nullopt},
      {"ftp://corvane.com/l/" + k32, std::nullopt},
      {"corvane.com/l/" + k32, std::nullopt},
      {"", std::nullopt},
  };
  // Streaming the text names the failing row, as the loop runs all of them under one line.
  for (const Case& c : cases) EXPECT_EQ(qr_login::loginSidOf(c.text), c.sid) << c.text;
}

std::string b64url(const std::string& s) {
  // GLib hands back a newly allocated string, so it is copied into `out` before being freed.
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
  std::string out = b;
  g_free(b);
  // Swaps the two characters that differ in the URL-safe alphabet; the loop after it drops the
  // padding, as the parts of a JSON Web Token are written.
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

// Only the middle part varies. The first and last are fixed text whatever the payload, so the
// expected values rest on the payload alone.
std::string token(const std::string& payload) { return "eyJhbGciOiJIUzI1NiJ9." + b64url(payload) + ".c2ln"; }

TEST(SessionToken, ReadsTheLoginDeviceClaimOfThreePartTokensOnly) {
  struct Case {
    std::optional<std::string> token;
    std::optional<int64_t> ld;
  };
  // Payload lengths that need none, one and two "=" of padding once encoded.
  const std::string p0 = R"({"ld":42,"x":"a"})";   // 17 bytes → 23 chars, 1 "="
  const std::string p1 = R"({"ld":42,"x":"ab"})";  // 18 bytes → 24 chars, none
  const std::string p2 = R"({"ld":42,"x":""})";    // 16 bytes → 22 chars, 2 "="
  // Unpadded lengths leave a remainder of 3, 0 or 2 (23, 24 and 22 characters here), never 1.
  // Asserting them keeps an edited payload from silently dropping one of the padding cases.
  ASSERT_EQ(b64url(p0).size() % 4, 3u);
  ASSERT_EQ(b64url(p1).size() % 4, 0u);
  ASSERT_EQ(b64url(p2).size() % 4, 2u);
  const std::vector<Case> cases = {
      {token(p0), 42},
      {token(p1), 42},
      {token(p2), 42},
      {token(R"({"ld":7.9})"), 7},               // truncated
      {token(R"({"ld":"7"})"), std::nullopt},    // a text is no number
      {token(R"({"sub":1})"), std::nullopt},     // no claim
      {token(R"([1,2])"), std::nullopt},         // not an object
      {token("not json"), std::nullopt},
      {token("\xff\xfe"), std::nullopt},          // not UTF-8
      {"a." + b64url(R"({"ld":1})"), std::nullopt},  // two parts
      {"a.b.c.d", std::nullopt},
      {"a.@@@.c", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  // An absent token has no text to print, so the message falls back to a placeholder.
  for (const Case& c : cases) EXPECT_EQ(qr_login::loginDeviceOfToken(c.token), c.ld) << c.token.value_or("(none)");
}

}  // namespace
