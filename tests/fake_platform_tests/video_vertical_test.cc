// The seeded vertical feed over HTTP: 30 upright videos in two pages, each with upright
// covers and 9:16 renditions; signed out it is not personalised.
#include <gtest/gtest.h>

#include "area_video.h"
#include "area_video_vertical.h"
#include "fake_platform.h"
#include "raw_client_fixture.h"

namespace {

using nlohmann::json;

TEST(VideoVerticalSeed, ThirtyUprightVideosInTwoPagesOfPortraitMedia) {
  fake::FakePlatform fp{fake::FakePlatform::Options{.seed = true}};
  // Asks without a token, which is why the answer below must not be personalised. Pages count from
  // 0.
  auto page = [&](int n) {
    const auto r = raw_client::fetch("GET", fp.origin() + "/video/v1/feed/vertical?page=" + std::to_string(n));
    EXPECT_EQ(r.status, 200);
    return json::parse(r.body);
  };
  const json first = page(0), second = page(1);
  EXPECT_EQ(first["items"].size(), 20u);
  EXPECT_TRUE(first["has_more"].get<bool>());
  EXPECT_EQ(second["items"].size(), 10u);
  EXPECT_FALSE(second["has_more"].get<bool>());
  EXPECT_FALSE(first["personalized"].get<bool>());
  // The loop variable hides the page() lambda here; the list holds copies of the two parsed
  // answers.
  for (const json& page : {first, second})
    for (const json& card : page["items"]) {
      SCOPED_TRACE(card["vid"].get<std::string>());
      EXPECT_TRUE(card["is_vertical"].get<bool>());
      const auto r = raw_client::fetch("GET", fp.origin() + "/video/v1/videos/" + card["vid"].get<std::string>());
      const json part = json::parse(r.body)["parts"][0];
      ASSERT_EQ(part["renditions"].size(), 3u);
      for (const json& rendition : part["renditions"]) {
        // q names the shorter side, which in an upright video is the width, so w equals q and h is
        // the larger one.
        EXPECT_EQ(rendition["w"], rendition["q"]);
        EXPECT_GT(rendition["h"].get<int64_t>(), rendition["w"].get<int64_t>());
        EXPECT_NE(rendition["url"].get<std::string>().find("-tall"), std::string::npos);
      }
    }
  // The card feeds' videos stay landscape.
  const auto rec = raw_client::fetch("GET", fp.origin() + "/video/v1/videos/" + std::string(area_video::kDemoVid));
  // The first rendition is enough to show the opposite shape: h below w.
  EXPECT_LT(json::parse(rec.body)["parts"][0]["renditions"][0]["h"].get<int64_t>(),
            json::parse(rec.body)["parts"][0]["renditions"][0]["w"].get<int64_t>());

  // Closing the area in its model makes the next request fail with 503; done last because the
  // checks above need it open.
  fp.model<area_video::Model>().closed = true;
  EXPECT_EQ(raw_client::fetch("GET", fp.origin() + "/video/v1/feed/vertical").status, 503);
}

}  // namespace
