// The seeded video service's media and pictures over HTTP: the renditions each seeded part
// hands out, covers, and sprite sheets whose size and numbered cells match the sprite json.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <set>

#include "area_video.h"
#include "fake_platform.h"
#include "raw_client_fixture.h"

namespace {

using nlohmann::json;

// A decoded image cut down to plain RGB, so tests can compare colours by pixel without caring
// about row padding or alpha.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;  // rows of 3 bytes a pixel
  uint32_t at(int x, int y) const {
    // Rows follow each other: in a picture 270 wide, (2, 2) starts at byte (2 * 270 + 2) * 3 =
    // 1626. The result is packed as 0xRRGGBB. x and y must lie inside the picture.
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
  // Pixels of `colour` in the box of (x, y) and that size.
  int count(int x0, int y0, int bw, int bh, uint32_t colour) const {
    int n = 0;
    for (int y = y0; y < y0 + bh; ++y)
      for (int x = x0; x < x0 + bw; ++x) n += at(x, y) == colour;
    return n;
  }
};

// Feeds the whole file to a loader at once. Bytes that are no picture give an empty Picture, with
// w and h 0 and no pixels, which callers can tell by rgb.
Picture decoded(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Picture out;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns this pixbuf, so its pixels are copied out before the loader is released.
    GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
    out.w = gdk_pixbuf_get_width(pb);
    out.h = gdk_pixbuf_get_height(pb);
    // Rows may be padded and a pixel may have an alpha byte, so the source is stepped by stride
    // and channels while three bytes a pixel are kept.
    const int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x)
        for (int c = 0; c < 3; ++c) out.rgb.push_back(px[y * stride + x * channels + c]);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return out;
}

class VideoMediaTest : public testing::Test {
 protected:
  raw_client::Result get(const std::string& path) { return raw_client::fetch("GET", fp.origin() + path); }
  json detail(const std::string& vid) {
    const auto r = get("/video/v1/videos/" + vid);
    EXPECT_EQ(r.status, 200) << vid;
    return json::parse(r.body);
  }
  // A picture that must be served as a PNG.
  Picture picture(const std::string& path) {
    const auto r = get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.header("Content-Type"), "image/png") << path;
    return decoded(r.body);
  }
  // Keeps the order the service lists them in, so comparing with a vector checks the order as
  // well.
  static std::vector<int64_t> heights(const json& part) {
    std::vector<int64_t> out;
    for (const json& r : part["renditions"]) out.push_back(r["q"].get<int64_t>());
    return out;
  }

  fake::FakePlatform fp{fake::FakePlatform::Options{.seed = true}};
};

TEST_F(VideoMediaTest, SeededPartsHandOutTheirOwnMedia) {
  const json demo = detail(area_video::kDemoVid)["parts"];
  EXPECT_EQ(demo[0]["duration_ms"], 60000);
  EXPECT_EQ(heights(demo[0]), (std::vector<int64_t>{360, 480, 720}));
  EXPECT_EQ(demo[1]["duration_ms"], 420000);
  EXPECT_EQ(heights(demo[1]), std::vector<int64_t>{360});  // the 7-minute part at 360 only

  const json odd = detail(area_video::kFormatsVid)["parts"];
  ASSERT_EQ(odd.size(), 6u);
  // Row i describes part i of the video, so the order of the rows matters.
  struct Case {
    const char* status;
    std::vector<int64_t> heights;
    const char* ending;  // of the first rendition's address
  } cases[] = {{"ready", {360, 480, 720}, ".mp4"}, {"ready", {360}, "/index.m3u8"}, {"ready", {360}, "/index.mpd"},
               {"processing", {}, ""},           {"ready", {360}, ".webm"},        {"ready", {360}, ".webm"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(odd[i]["title"].get<std::string>());
    EXPECT_EQ(odd[i]["status"], cases[i].status);
    EXPECT_EQ(heights(odd[i]), cases[i].heights);
    if (!cases[i].heights.empty()) {
      EXPECT_TRUE(g_str_has_suffix(odd[i]["renditions"][0]["url"].get<std::string>().c_str(), cases[i].ending));
    }
  }
  EXPECT_TRUE(odd[3]["sprite"].is_null());  // nothing to preview while processing
  // Rendition addresses are absolute and get() adds the origin itself, so it is cut off first.
  // Part 4 points to a file that is not served, part 5 to one that is served but ends within 4096
  // bytes.
  const auto origin = fp.origin().size();
  EXPECT_EQ(get(odd[4]["renditions"][0]["url"].get<std::string>().substr(origin)).status, 404);
  const auto cut = get(odd[5]["renditions"][0]["url"].get<std::string>().substr(origin));
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.header("Content-Type"), "video/webm");
  EXPECT_LE(cut.body.size(), 4096u);

  // The feed's videos are 20 to 60 s long, as long as their media, at three heights.
  std::set<int64_t> lengths;
  const json feed = json::parse(get("/video/v1/feed/recommend").body);
  for (const json& card : feed["items"]) {
    const json part = detail(card["vid"])["parts"][0];
    lengths.insert(part["duration_ms"].get<int64_t>());
    EXPECT_EQ(heights(part).size(), 3u);
    // The file name carries the length in seconds: 20000 ms must give an address containing
    // "-20s".
    EXPECT_NE(part["renditions"][0]["url"].get<std::string>().find(
                  std::string("-").append(std::to_string(part["duration_ms"].get<int64_t>() / 1000)).append("s")),
              std::string::npos);
  }
  EXPECT_EQ(lengths, (std::set<int64_t>{20000, 40000, 60000}));
}

TEST_F(VideoMediaTest, CoversDifferPerVideoAndStandUpForUprightVideos) {
  const json feed = json::parse(get("/video/v1/feed/recommend").body)["items"];
  ASSERT_GE(feed.size(), 6u);
  std::set<uint32_t> corners;
  for (size_t i = 0; i < 6; ++i) {
    const Picture p = picture(feed[i]["cover"].get<std::string>());
    ASSERT_FALSE(p.rgb.empty());
    const bool tall = feed[i]["is_vertical"].get<bool>();
    EXPECT_EQ(p.w, tall ? 270 : 480);
    EXPECT_EQ(p.h, tall ? 480 : 270);
    // The band is 80 rows around the middle: rows 95 to 174 of a cover 270 high. The threshold
    // asks for a visible number, not for exact glyphs.
    EXPECT_GT(p.count(0, p.h / 2 - 40, p.w, 80, 0xFFFFFF), 100) << "a white number on the middle band";
    // A pixel near the corner stands for the cover's own colour; six different ones leave six
    // entries in the set.
    corners.insert(p.at(2, 2));
  }
  EXPECT_EQ(corners.size(), 6u);
  for (const char* path : {"/media/v1/covers/sv1111111111.png", "/media/v1/covers/x.jpg"})
    EXPECT_EQ(get(path).status, 404) << path;
}

TEST_F(VideoMediaTest, SpriteSheetsMatchTheirJsonAndNumberTheirCells) {
  const json demo = detail(area_video::kDemoVid);
  const json sprite = demo["parts"][1]["sprite"];
  // 420000 ms with 84 thumbnails is one every 5 s, and they fit on a single sheet.
  ASSERT_EQ(sprite["count"], 84);
  ASSERT_EQ(sprite["urls"].size(), 1u);
  const int cols = sprite["cols"], rows = sprite["rows"], w = sprite["w"], h = sprite["h"];
  const Picture sheet = picture(sprite["urls"][0]);
  ASSERT_EQ(sheet.w, cols * w);
  ASSERT_EQ(sheet.h, rows * h);
  // Each used cell: its own colour inside a light frame, and a dark number in the middle.
  const auto cell = [&](int i, int dx, int dy) { return sheet.at((i % cols) * w + dx, (i / cols) * h + dy); };
  EXPECT_EQ(cell(0, 0, 0), 0xE0E0E0u);
  EXPECT_NE(cell(0, 6, 6), cell(1, 6, 6));
  // Cell 83 is the last of the 84; 0x101010 is what an unused place on the sheet shows.
  EXPECT_NE(cell(83, 6, 6), 0x101010u);
  EXPECT_EQ(cell(84, w / 2, h / 2), 0x101010u);  // past the last thumbnail
  EXPECT_GT(sheet.count((42 % cols) * w, (42 / cols) * h, w, h, 0x000000), 100) << "the cell's number";
  EXPECT_EQ(sheet.count((84 % cols) * w, (84 / cols) * h, w, h, 0x000000), 0);

  // An upright part's cells stand up too.
  const json feed = json::parse(get("/video/v1/feed/vertical").body)["items"];
  ASSERT_FALSE(feed.empty());
  const json tall = detail(feed[0]["vid"])["parts"][0]["sprite"];
  EXPECT_EQ(tall["w"], 90);
  EXPECT_EQ(tall["h"], 160);
  const Picture t = picture(tall["urls"][0]);
  EXPECT_EQ(t.w, 900);
  EXPECT_EQ(t.h, 1600);

  const std::string part = std::to_string(demo["parts"][1]["id"].get<int64_t>());
  const std::string other = std::to_string(detail(area_video::kFormatsVid)["parts"][0]["id"].get<int64_t>());
  const std::string base = std::string("/media/v1/sprites/") + area_video::kDemoVid + "/";
  // Names are the part's id, an underscore, the sheet's index and .png. Refused in turn: a second
  // sheet where there is one, a part of another video, a wrong ending, an index that is no number,
  // and a missing id.
  for (const std::string& file : std::vector<std::string>{part + "_1.png", other + "_0.png", part + "_0.jpg", part + "_x.png", "_0.png"})
    EXPECT_EQ(get(base + file).status, 404) << file;
}

}  // namespace
