// The fake music service's stream links over HTTP: signed, expiring by the model's clock,
// served as WAV tones of each quality with ranges; the seed's demo tracks; held replies.
#include <gtest/gtest.h>

#include <map>

#include "area_music.h"
#include "fake_platform.h"
#include "raw_client_fixture.h"

namespace {

using nlohmann::json;

uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

class FakeMusicTest : public ::testing::Test {
 protected:
  FakeMusicTest() {
    model().now = [this] { return now; };
    aid = area_music::addArtist(fp, "青柠");
    tid = area_music::addTrack(fp, aid, "晚风", 1000);
    lq = area_music::addTrack(fp, aid, "海边", 1000, false);
  }
  area_music::Model& model() { return fp.model<area_music::Model>(); }
  json stream(const std::string& id) {
    return json::parse(raw_client::fetch("GET", fp.origin() + "/music/v1/tracks/" + id + "/stream").body);
  }
  raw_client::Result file(const std::string& link, const fake::Headers& h = {}) {
    return raw_client::fetch("GET", fp.origin() + link, "", h);
  }

  fake::FakePlatform fp;
  int64_t now = 1741309500000;  // 2025-03-07T01:05:00Z
  std::string aid, tid, lq;
};

TEST_F(FakeMusicTest, SignedLinksExpireByTheModelClock) {
  const json s = stream(tid);
  const std::string std = s["std"], hq = s["hq"];
  ASSERT_EQ(std.rfind("/music/v1/files/" + tid + "/std.wav?", 0), 0u);
  EXPECT_TRUE(s["expires_at"].is_string());
  struct Row {
    const char* name;
    std::string link;
    int status;
    uint32_t rate;
  };
  std::string forged = std;
  forged.back() = forged.back() == '0' ? '1' : '0';
  const std::vector<Row> rows = {
      {"standard", std, 200, 16000}, {"high quality", hq, 200, 44100}, {"forged", forged, 403, 0},
      {"unsigned", "/music/v1/files/" + tid + "/std.wav", 403, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto got = file(r.link);
    ASSERT_EQ(got.status, r.status);
    if (r.rate == 0) continue;
    EXPECT_EQ(got.header("Content-Type"), "audio/wav");
    ASSERT_GE(got.body.size(), 44u);
    EXPECT_EQ(got.body.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(got.body, 24), r.rate);
    EXPECT_EQ(le32(got.body, 40), r.rate * 2) << "one second of 16-bit mono";
  }
  // A range, then the same link once its time has passed.
  const auto part = file(std, {{"Range", "bytes=44-"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body.size(), 32000u);
  now += model().linkSeconds * 1000 + 1;
  EXPECT_EQ(file(std).status, 403);
  EXPECT_EQ(model().expiredRefusals[tid], 1);
  EXPECT_EQ(file(stream(tid)["std"]).status, 200) << "a fresh link works again";

  // Without a high-quality rendition: "hq" is empty and its file does not exist.
  const json low = stream(lq);
  EXPECT_EQ(low["hq"], "");
  const std::string std2 = low["std"];
  std::string asHq = std2;
  asHq.replace(asHq.find("std.wav"), 7, "hq.wav");
  EXPECT_EQ(file(asHq).status, 404);
}

TEST_F(FakeMusicTest, PlaysAreLoggedAndHeldRepliesWait) {
  const auto user = fp.signedInUser();
  const fake::Headers auth = {{"Authorization", "Bearer " + user.second}, {"Content-Type", "application/json"}};
  const auto r = raw_client::fetch("POST", fp.origin() + "/music/v1/tracks/" + tid + "/play", R"({"ms_listened":1200,"context":"daily"})", auth);
  EXPECT_EQ(json::parse(r.body)["counted"], true);
  ASSERT_EQ(model().plays.size(), 1u);
  EXPECT_EQ(model().plays[0].userId, user.first.id);
  EXPECT_EQ(model().plays[0].body["context"], "daily");
  EXPECT_EQ(raw_client::fetch("POST", fp.origin() + "/music/v1/tracks/" + tid + "/play", R"({"ms_listened":"9"})", auth).status,
            422);
  // A held /stream answers only when released.
  model().holdStream = true;
  fp.later(std::chrono::milliseconds(200), [this] { area_music::releaseStreams(fp); });
  const auto held = raw_client::fetch("GET", fp.origin() + "/music/v1/tracks/" + tid + "/stream");
  EXPECT_EQ(held.status, 200);
  EXPECT_GE(held.headMs, 150);
  EXPECT_EQ(model().streamFetches[tid], 1);
}

TEST_F(FakeMusicTest, TheSeedHasTimedLyricsAndTheHomeLists) {
  fake::FakePlatform seeded({.seed = true});
  const auto& tracks = seeded.model<area_music::Model>().tracks;
  ASSERT_EQ(tracks.size(), 70u);
  std::map<std::string, int> kinds;
  for (const auto& [id, t] : tracks) {
    ++kinds[t.lyricsKind];
    if (t.lyricsKind != "lrc" || kinds["lrc"] > 3) continue;
    const json l = json::parse(raw_client::fetch("GET", seeded.origin() + "/music/v1/tracks/" + id + "/lyrics").body);
    EXPECT_EQ(l["kind"], "lrc");
    EXPECT_NE(l["text"].get<std::string>().find("[00:03.00]"), std::string::npos);
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"lrc", 68}, {"none", 1}, {"plain", 1}}));
  const json home = json::parse(raw_client::fetch("GET", seeded.origin() + "/music/v1/home").body);
  EXPECT_EQ(home["daily"].size(), 10u);
  EXPECT_FALSE(home["daily"][0]["rank"]["why"].get<std::string>().empty());
  EXPECT_EQ(home["new_tracks"].size(), 8u);
  EXPECT_EQ(home["charts"].size(), 3u);
  EXPECT_EQ(home["charts"][0]["top"].size(), 3u);
  EXPECT_EQ(home["genres"].size(), 6u);
  EXPECT_EQ(home["playlists"].size(), 5u) << "the private one is not recommended";
  const std::string cover = home["daily"][0]["cover"];
  EXPECT_EQ(raw_client::fetch("GET", seeded.origin() + cover).status, 200);
  // The browse pages' cases: 45 comments on one track, a suspended artist, one of 30
  // tracks with 5 hot, a release without artist, the formula's parameters in order.
  const auto& m = seeded.model<area_music::Model>();
  std::map<std::string, int> top;
  for (const auto& [id, c] : m.comments) top[c.tid] += c.parentId == 0;
  EXPECT_EQ(std::max_element(top.begin(), top.end(), [](auto& a, auto& b) { return a.second < b.second; })->second, 45);
  int suspended = 0, fivehot = 0, loose = 0;
  for (const auto& [aid, a] : m.artists) {
    suspended += a.status == "suspended";
    fivehot += a.hotCount == 5;
  }
  for (const auto& [rid, r] : m.releases) loose += r.aid.empty();
  EXPECT_EQ(suspended, 1);
  EXPECT_EQ(fivehot, 1);
  EXPECT_EQ(loose, 1);
  const std::string formula = raw_client::fetch("GET", seeded.origin() + "/music/v1/rank/formula").body;
  EXPECT_LT(formula.find("window_days"), formula.find("exclude_recent")) << formula;
}

}  // namespace
