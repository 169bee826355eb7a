// Mini-app links: which route names and links name a mini-app, and what they carry.
#include <gtest/gtest.h>

#include "app/miniapp/miniapp_link.h"

namespace {

TEST(MiniAppLink, ParsesOnlyTheMiniAppGrammar) {
  // "kv" and 16 lowercase hex digits. The refused ids below differ from it in one respect each:
  // capitals, 15 digits, 17 digits, or an encoded newline at the end.
  const std::string id = "kv0123456789abcdef";
  // The expected link holds the id, the start parameter and whether `v` is exactly "trial";
  // "release" and "TRIAL" both give false. A start parameter of 64 characters is kept and one of
  // 65 is dropped, while the link itself still parses.
  struct Case {
    std::string uri;
    std::optional<MiniAppLink> expect;
  } cases[] = {
      {"/m/" + id, MiniAppLink{id, std::nullopt, false}},
      {"/m/" + id + "?startapp=abc_D-9&v=trial", MiniAppLink{id, "abc_D-9", true}},
      {"https://corvane.example:8443/m/" + id + "?v=trial#top", MiniAppLink{id, std::nullopt, true}},
      {"m/" + id + "?v=release", MiniAppLink{id, std::nullopt, false}},
      {"/%6D/" + id, MiniAppLink{id, std::nullopt, false}},  // segments are compared decoded
      {"/m/" + id + "?startapp=" + std::string(64, 'a'), MiniAppLink{id, std::string(64, 'a'), false}},
      // A start parameter of the wrong form drops only itself.
      {"/m/" + id + "?startapp=" + std::string(65, 'a'), MiniAppLink{id, std::nullopt, false}},
      {"/m/" + id + "?startapp=a%20b&v=trial", MiniAppLink{id, std::nullopt, true}},
      {"/m/" + id + "?startapp=", MiniAppLink{id, std::nullopt, false}},
      {"/m/" + id + "?startapp=%E4%B8%AD", MiniAppLink{id, std::nullopt, false}},
      {"/m/" + id + "?v=TRIAL", MiniAppLink{id, std::nullopt, false}},
      // Not mini-app links.
      {"", std::nullopt},
      {"/", std::nullopt},
      {"/m", std::nullopt},
      {"/m/" + id + "/", std::nullopt},
      {"/x/" + id, std::nullopt},
      {"/M/" + id, std::nullopt},
      {"/m/kv0123456789ABCDEF", std::nullopt},
      {"/m/kv0123456789abcde", std::nullopt},
      {"/m/kv0123456789abcdef0", std::nullopt},
      {"/m/" + id + "%0A", std::nullopt},
      {"/a/m/" + id, std::nullopt},
      {"/settings", std::nullopt},
      {"/m/%zz", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // Compares the whole optional, so a refused link must give no value at all, not a link with an
    // empty id.
    EXPECT_EQ(MiniAppLinkPage::parse(c.uri), c.expect);
  }
}

}  // namespace
