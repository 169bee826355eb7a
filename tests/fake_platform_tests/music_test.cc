// The fake music service's stream links over HTTP: signed, expiring by the model's clock,
// served as WAV tones of each quality with ranges; the seed's demo tracks; held replies.
#include <gtest/gtest.h>

#include <map>

#include "area_auth.h"
#include "area_music.h"
#include "area_music_studio.h"
#include "area_uploads.h"
#include "fake_platform.h"
#include "raw_client_fixture.h"

namespace {

using nlohmann::json;

// Runs the fake music service in-process and checks it from both sides: requests go over HTTP,
// while the model behind the service is read or changed directly to set up states and confirm
// effects. The fixture supplies a server with one artist and two tracks, and a clock that moves
// when a test changes a number. Tests of the demo data build a second, seeded server and leave the
// fixture's own unused. The last test walks one release through refusals, editing, transcoding and
// appeal, so its steps depend on their order.
uint32_t le32(const std::string& b, size_t at) {
  // WAV stores numbers with the lowest byte first. Bytes 80 3E 00 00 (hex) give 0x80 + 0x3E * 256
  // = 128 + 15872 = 16000. The uint8_t casts matter where char is signed: 0x80 would otherwise
  // widen to a negative number and set the upper bits too.
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

class FakeMusicTest : public ::testing::Test {
 protected:
  FakeMusicTest() {
    // The lambda reads the member at each call, so a test moves the service's time by adding to
    // now, without sleeping.
    model().now = [this] { return now; };
    aid = area_music::addArtist(fp, "青柠");
    tid = area_music::addTrack(fp, aid, "晚风", 1000);
    // The last argument, false, leaves this track without a high-quality rendition; the end of the
    // link test relies on that.
    lq = area_music::addTrack(fp, aid, "海边", 1000, false);
  }
  area_music::Model& model() { return fp.model<area_music::Model>(); }
  json stream(const std::string& id) {
    return json::parse(raw_client::fetch("GET", fp.origin() + "/music/v1/tracks/" + id + "/stream").body);
  }
  // The link is a path with its query, as the stream reply gives it, so the origin has to be put
  // in front.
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
  // Changes the last character to one that is sure to differ: a 0 becomes 1, and anything else
  // becomes 0. Writing a fixed character could leave the link as it was, and still valid.
  forged.back() = forged.back() == '0' ? '1' : '0';
  const std::vector<Row> rows = {
      {"standard", std, 200, 16000}, {"high quality", hq, 200, 44100}, {"forged", forged, 403, 0},
      {"unsigned", "/music/v1/files/" + tid + "/std.wav", 403, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto got = file(r.link);
    ASSERT_EQ(got.status, r.status);
    // A rate of 0 marks the refused rows, which have no audio to examine.
    if (r.rate == 0) continue;
    EXPECT_EQ(got.header("Content-Type"), "audio/wav");
    ASSERT_GE(got.body.size(), 44u);
    EXPECT_EQ(got.body.substr(0, 4), "RIFF");
    // In the 44-byte WAV header, offset 24 holds the sample rate and offset 40 the size of the
    // audio data. At 16000 Hz, one second of 2-byte samples is 32000 bytes.
    EXPECT_EQ(le32(got.body, 24), r.rate);
    EXPECT_EQ(le32(got.body, 40), r.rate * 2) << "one second of 16-bit mono";
  }
  // A range, then the same link once its time has passed.
  const auto part = file(std, {{"Range", "bytes=44-"}});
  EXPECT_EQ(part.status, 206);
  // The range starts right after the 44-byte header, so what is left is the 32000 bytes of audio.
  EXPECT_EQ(part.body.size(), 32000u);
  // The clock counts milliseconds, hence the factor 1000; the extra 1 puts it just past the link's
  // lifetime.
  now += model().linkSeconds * 1000 + 1;
  EXPECT_EQ(file(std).status, 403);
  // Exactly 1, although the forged and unsigned links for this track were refused with 403 as
  // well: refusals for those reasons are not counted as expiry.
  EXPECT_EQ(model().expiredRefusals[tid], 1);
  EXPECT_EQ(file(stream(tid)["std"]).status, 200) << "a fresh link works again";

  // Without a high-quality rendition: "hq" is empty and its file does not exist.
  const json low = stream(lq);
  EXPECT_EQ(low["hq"], "");
  const std::string std2 = low["std"];
  std::string asHq = std2;
  // Swaps the 7 characters of the file name and keeps the query of the standard link. The answer
  // is 404 and not the 403 of a bad signature, so a client can tell a missing rendition from a
  // refused link.
  asHq.replace(asHq.find("std.wav"), 7, "hq.wav");
  EXPECT_EQ(file(asHq).status, 404);
}

TEST_F(FakeMusicTest, PlaysAreLoggedAndHeldRepliesWait) {
  // A pair: the user record first, then the token that goes into the Authorization header.
  const auto user = fp.signedInUser();
  const fake::Headers auth = {{"Authorization", "Bearer " + user.second}, {"Content-Type", "application/json"}};
  const auto r = raw_client::fetch("POST", fp.origin() + "/music/v1/tracks/" + tid + "/play", R"({"ms_listened":1200,"context":"daily"})", auth);
  EXPECT_EQ(json::parse(r.body)["counted"], true);
  ASSERT_EQ(model().plays.size(), 1u);
  EXPECT_EQ(model().plays[0].userId, user.first.id);
  EXPECT_EQ(model().plays[0].body["context"], "daily");
  // Here ms_listened is a string instead of a number, which is refused as invalid input.
  EXPECT_EQ(raw_client::fetch("POST", fp.origin() + "/music/v1/tracks/" + tid + "/play", R"({"ms_listened":"9"})", auth).status,
            422);
  // A held /stream answers only when released.
  model().holdStream = true;
  // The release has to be scheduled before the fetch, because fetch does not return until the
  // reply is complete. The check below asks for 150 ms of the 200, which leaves room for timing
  // jitter.
  fp.later(std::chrono::milliseconds(200), [this] { area_music::releaseStreams(fp); });
  const auto held = raw_client::fetch("GET", fp.origin() + "/music/v1/tracks/" + tid + "/stream");
  EXPECT_EQ(held.status, 200);
  EXPECT_GE(held.headMs, 150);
  EXPECT_EQ(model().streamFetches[tid], 1);
}

TEST_F(FakeMusicTest, TheSeedHasTimedLyricsAndTheHomeLists) {
  fake::FakePlatform seeded({.seed = true});
  const auto& tracks = seeded.model<area_music::Model>().tracks;
  const std::string studioArtist = area_music_studio::demoArtist(seeded);
  ASSERT_EQ(tracks.size(), 76u);  // six of them the demo user's own (one in the draft, transcoding)
  std::map<std::string, int> kinds;
  for (const auto& [id, t] : tracks) {
    // Leaves out the demo user's six tracks, so 70 of the 76 are counted: 68 + 1 + 1 in the check
    // below.
    if (t.aid == studioArtist) continue;
    ++kinds[t.lyricsKind];
    // The counter was raised just above, so the first three timed tracks pass this test and have
    // their lyrics fetched; from the fourth on they are just counted.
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
  // Adds 1 for a top-level comment and 0 for an answer to another one, so the 45 expected below
  // leaves replies out.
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
  // Compares positions in the raw text on purpose: nlohmann::json sorts object keys by default, so
  // parsing first would lose the order the server wrote.
  EXPECT_LT(formula.find("window_days"), formula.find("exclude_recent")) << formula;
}

// The demo user's studio: every review status and one unknown, the review outcomes,
// five top tracks; the stage-name rules checked again on the server.
TEST_F(FakeMusicTest, TheStudioSeedAndItsArtistRules) {
  fake::FakePlatform seeded({.seed = true});
  // The token belongs to the demo user, who owns the studio artist, so the studio calls below act
  // on that artist's releases.
  const fake::Headers auth = {{"Authorization", "Bearer " + seeded.issueToken(area_auth::demoUser(seeded))}};
  const json me = json::parse(raw_client::fetch("GET", seeded.origin() + "/music/v1/studio/me", "", auth).body);
  EXPECT_EQ(me["artist"]["name"], "林间");
  const json stats = json::parse(raw_client::fetch("GET", seeded.origin() + "/music/v1/studio/stats?days=30", "", auth).body);
  EXPECT_EQ(stats["top_tracks"].size(), 5u);
  const json list = json::parse(raw_client::fetch("GET", seeded.origin() + "/music/v1/studio/releases", "", auth).body);
  std::map<std::string, json> byStatus;
  // Keyed by status, so if two releases share one, the later in the list is kept.
  for (const auto& r : list["items"]) byStatus[r["status"]] = r;
  for (const char* s : {"rejected", "draft", "reviewing", "published", "withdrawn", "removed", "archived"})
    EXPECT_TRUE(byStatus.contains(s)) << s;
  EXPECT_FALSE(byStatus["rejected"]["reject_code"].get<std::string>().empty());
  EXPECT_FALSE(byStatus["rejected"]["reject_note"].get<std::string>().empty());
  EXPECT_TRUE(byStatus["removed"]["can_appeal"].get<bool>());
  const std::string rid = byStatus["draft"]["rid"];
  EXPECT_EQ(raw_client::fetch("GET", seeded.origin() + "/music/v1/studio/releases/" + rid, "", auth).status, 200);
  // The same address as the line before but without the token, so the 401 can only come from the
  // missing sign-in.
  EXPECT_EQ(raw_client::fetch("GET", seeded.origin() + "/music/v1/studio/releases/" + rid).status, 401);

  // The demo user already has an artist, so creating a second one conflicts.
  EXPECT_EQ(raw_client::fetch("POST", seeded.origin() + "/music/v1/studio/artist", R"({"name":"又一个"})", auth).status, 409);
  for (const char* name : {" 我 ", "Staffroom", "官方歌手"})
    EXPECT_EQ(raw_client::fetch("PATCH", seeded.origin() + "/music/v1/studio/artist", json{{"name", name}}.dump(), auth).status,
              422)
        << name;
  // Outer spaces are removed and the inner one is kept, as the name in the reply shows.
  const auto edited =
      raw_client::fetch("PATCH", seeded.origin() + "/music/v1/studio/artist", R"({"name":" 林间 Forest ","bio":""})", auth);
  EXPECT_EQ(edited.status, 200);
  EXPECT_EQ(json::parse(edited.body)["name"], "林间 Forest");
}

// The studio's writes: the server's own rules, editable-only changes, exact reorders, the
// user's own media, transcoding a step per read, one appeal per decision.
TEST_F(FakeMusicTest, TheStudioWritesAndTheirRefusals) {
  auto [user, token] = fp.signedInUser();
  const fake::Headers auth = {{"Authorization", "Bearer " + token}};
  // Passing the user's id makes the user the artist's owner, which the studio calls below need.
  const std::string mine = area_music::addArtist(fp, "自己", user.id);
  const std::string own = area_music::addTrack(fp, mine, "一", 1000);
  // The release came into being along with the track, so its id is looked up through the track;
  // at() throws if the track is missing.
  const std::string rid = model().tracks.at(own).rid;
  const std::string S = fp.origin() + "/music/v1/studio";
  // A null body is sent as no body at all, whereas json::object() is sent as {}. Without the null
  // check, dump() would send the word null.
  auto call = [&](const char* method, const std::string& path, const json& body = nullptr) {
    return raw_client::fetch(method, S + path, body.is_null() ? "" : body.dump(), auth);
  };
  const struct {
    const char* name;
    const char* method;
    std::string path;
    json body;
    int status;
  } refused[] = {
      {"no genre", "POST", "/releases", {{"title", "新"}, {"language", "国语"}}, 422},
      {"published: no delete", "DELETE", "/releases/" + rid, nullptr, 409},
      {"published: no track edit", "PATCH", "/tracks/" + own, {{"title", "改"}}, 409},
      {"published: no submit", "POST", "/releases/" + rid + "/submit", json::object(), 409},
      {"not reviewing", "POST", "/releases/" + rid + "/cancel", json::object(), 409},
      {"no appeal open", "POST", "/releases/" + rid + "/appeal", {{"text", "理由理由理由理由理由"}}, 409},
  };
  for (const auto& r : refused) EXPECT_EQ(call(r.method, r.path, r.body).status, r.status) << r.name;

  // Set straight in the model, because the published state refused edits with 409 above. As a
  // draft, the release gets as far as having its input checked, so the next refusals are 422.
  model().releases.at(rid).status = "draft";
  // The release holds one track, and naming it twice is not an exact reordering.
  EXPECT_EQ(call("PUT", "/releases/" + rid + "/order", {{"tids", {own, own}}}).status, 422);
  EXPECT_EQ(call("POST", "/releases/" + rid + "/tracks", {{"title", "二"}, {"media_id", 99999}}).status, 422);
  EXPECT_EQ(call("PATCH", "/releases/" + rid, {{"cover_media_id", 99999}}).status, 422);
  const auto submit = call("POST", "/releases/" + rid + "/submit", json::object());
  EXPECT_EQ(submit.status, 422);
  // The text says there is no cover yet, which ties the 422 to the cover and not to some other
  // rule.
  EXPECT_EQ(json::parse(submit.body)["detail"], "还没有封面");

  // A track of the user's own audio: pending, then a step per read; a failure on demand.
  auto& media = fp.model<area_uploads::Model>().media;
  media.push_back({.id = 777, .userId = user.id, .kind = "audio_source", .purpose = "music"});
  // Has to be set before the track is added, so that the failure falls on that track's
  // transcoding.
  fp.model<area_music_studio::Model>().failNextTranscode = "解码失败";
  const auto added = call("POST", "/releases/" + rid + "/tracks", {{"title", "二"}, {"media_id", 777}, {"declaration", "original"}});
  ASSERT_EQ(added.status, 200);
  EXPECT_EQ(json::parse(added.body)["transcode_status"], "pending");
  std::vector<std::string> seen;
  // Each GET of the release moves the transcoding on one step: pending becomes processing, then
  // failed. The third read shows that failed is final. Index 1 is the new track, after the one
  // made at the start.
  for (int i = 0; i < 3; ++i)
    seen.push_back(json::parse(call("GET", "/releases/" + rid).body)["tracks"][1]["transcode_status"]);
  EXPECT_EQ(seen, (std::vector<std::string>{"processing", "failed", "failed"}));
  EXPECT_EQ(json::parse(call("GET", "/releases/" + rid).body)["tracks"][1]["fail_reason"], "解码失败");

  // Opens the appeal in the model, as no review took place in this test. The first appeal uses it
  // up, so the same request again gets 409.
  fp.model<area_music_studio::Model>().reviews[rid].canAppeal = true;
  EXPECT_EQ(call("POST", "/releases/" + rid + "/appeal", {{"text", "理由理由理由理由理由"}}).status, 200);
  EXPECT_EQ(call("POST", "/releases/" + rid + "/appeal", {{"text", "理由理由理由理由理由"}}).status, 409);
}

}  // namespace
