/*
 * Answers the HTTP routes of a fake video service for tests, with its feeds, videos, danmaku,
 * comments, users and favorites, out of one in-memory Model held by the FakePlatform. A handler
 * checks its input and throws HttpError to refuse it, then reads or changes the Model and builds
 * its JSON with shared helpers such as card, person and commentJson. Counts like views, fans and
 * coins are worked out from the stored records at the time of the reply. Lists leave as numbered
 * pages or as cursor pages, and covers and sprite sheets are drawn on request and kept by key. The
 * seed functions fill the Model from fixed random seeds, and the functions after the unnamed
 * namespace give other code the same records and cards.
 */
#include "area_video.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <mutex>
#include <random>

#include "area_auth.h"
#include "area_shops.h"
#include "area_start.h"
#include "area_video_me.h"
#include "fake_media.h"

namespace area_video {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using fake_media::Clip;
using fake_media::Format;

namespace {

// The danmaku of a part are served in segments of six minutes. A part of 420,000 ms has two, since
// (420,000 + 359,999) / 360,000 rounds down to 2.
constexpr int64_t kSegmentMs = 360000;
// Thumbnails and danmaku density share this step of 5 s, so thumbnail n and density bucket n stand
// for the same stretch of the part.
constexpr int64_t kBucketMs = 5000;
constexpr int64_t kPageSize = 10;
constexpr size_t kRankSize = 50;  // the ranking comes in one reply
// The service's zones: key and name.
constexpr std::pair<const char*, const char*> kZones[] = {
    {"life", "生活"}, {"food", "美食"},   {"game", "游戏"},   {"shop_visit", "探店"},  {"music", "音乐"},
    {"dance", "舞蹈"}, {"knowledge", "知识"}, {"tech", "科技"}, {"sports", "运动"}, {"car", "汽车"},
    {"fashion", "时尚"}, {"film", "影视"}, {"animal", "动物圈"}, {"travel", "旅行"}, {"funny", "搞笑"}};
constexpr const char* kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

Model& model(fake::FakePlatform& p) { return p.model<Model>(); }

// Writes n in base 58 as ten digits behind "sv", twelve characters in all, which is the length
// isVideoId asks for. For n = 58 the last digit is 0, written '1', and the one before it is 1,
// written '2', giving "sv1111111121".
std::string vidOf(int64_t n) {
  // '1' is the zero digit, so the places the loop doesn't reach are already padded.
  std::string out(10, '1');
  for (int i = 9; i >= 0 && n > 0; --i, n /= 58) out[static_cast<size_t>(i)] = kBase58[n % 58];
  return "sv" + out;
}

// ---- reading requests

int64_t bodyInt(const json& body, const char* key) {
  // A missing key, a text and a fraction such as 1.0 are refused alike with 422. The throw ends
  // the handler, so fields are best read before the Model is changed.
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) throw HttpError(422, std::string(key) + " 必须是整数");
  return it->get<int64_t>();
}

bool bodyBool(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_boolean()) throw HttpError(422, std::string(key) + " 必须是布尔值");
  return it->get<bool>();
}

std::string bodyText(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) throw HttpError(422, std::string(key) + " 必须是文本");
  return it->get<std::string>();
}

// A query number: an integer's text, else 422.
int64_t queryInt(const Request& req, const char* key, int64_t def) {
  const auto v = req.queryValue(key);
  // An absent key gives the caller's default, while a key that is present but malformed is refused
  // below.
  if (!v) return def;
  char* end = nullptr;
  const long long n = std::strtoll(v->c_str(), &end, 10);
  // Text left after the number, as in "12x", stops the parse early and is refused. Empty text
  // needs its own test, because there the parse ends at the terminator just as it does after a
  // good number.
  if (v->empty() || *end != '\0') throw HttpError(422, std::string(key) + " 必须是整数");
  return n;
}

// A cursor is the offset of the next item, as text.
size_t cursorOf(const Request& req) { return static_cast<size_t>(std::max<int64_t>(queryInt(req, "cursor", 0), 0)); }

// Null tells the client that the list has ended: with 25 rows, next = 20 gives "20" and next = 25
// gives null.
json cursorAfter(size_t next, size_t total) { return next < total ? json(std::to_string(next)) : json(nullptr); }

// Returns the Model's own record, not a copy, so a handler that changes it through the reference
// changes the stored video.
Video& videoAt(fake::FakePlatform& p, const Request& req) {
  auto it = model(p).videos.find(req.param("vid"));
  if (it == model(p).videos.end()) throw HttpError(404, "视频不存在");
  return it->second;
}

// A published video, or the viewer's own draft.
Video& visibleVideo(fake::FakePlatform& p, const Request& req) {
  Video& v = videoAt(p, req);
  const auto me = p.optionalUser(req);
  // Someone else's unpublished video gets the same 404 as an unknown id, so the reply doesn't show
  // that it exists.
  if (v.status != "published" && (!me || me->id != v.ownerId)) throw HttpError(404, "视频不存在");
  return v;
}

// ---- replies in the shapes the client reads

int64_t followersOf(fake::FakePlatform& p, int64_t uid) {
  // A follow is a pair of follower and followed, so the fans of uid are the pairs with uid in
  // second place.
  return std::count_if(model(p).follows.begin(), model(p).follows.end(), [&](const auto& f) { return f.second == uid; });
}

// The person as the client reads it. An id without a user record still gets a name made from its
// number, so a reply can be built for it.
json person(fake::FakePlatform& p, int64_t uid, std::optional<int64_t> viewer) {
  const fake::User* u = p.findUser(uid);
  int64_t videos = 0;
  // Drafts and other unpublished videos don't count towards the number on the profile.
  for (const auto& [vid, v] : model(p).videos) videos += v.ownerId == uid && v.status == "published";
  json out = {{"id", uid},
              {"name", u ? u->name : "用户" + std::to_string(uid)},
              {"username", nullptr},
              {"avatar", "/media/v1/avatars/" + std::to_string(uid) + ".png"},
              {"bio", ""},
              {"fans", followersOf(p, uid)},
              {"videos", videos},
              {"followed", viewer && model(p).follows.contains({*viewer, uid})},
              {"since", fake::stamp(-60 * 24 * 100)}};
  // Applied last, so that the keys of a stored profile replace the defaults set above.
  if (auto it = model(p).profiles.find(uid); it != model(p).profiles.end()) out.update(it->second);
  return out;
}

// An entry of 0 coins, which a mere look-up through coinsBy[uid] leaves behind, adds nothing to
// the sum.
int64_t coinsOn(const Video& v) {
  int64_t n = 0;
  for (const auto& [u, c] : v.coinsBy) n += c;
  return n;
}

int64_t durationOf(const Video& v) {
  int64_t d = 0;
  for (const Part& part : v.parts) d += part.durationMs;
  return d;
}

// The common shape of a video in lists, which detail extends for the video page. Danmaku are
// summed over the parts and comments are found by scanning those of the whole Model, so the counts
// follow changes at once, at the cost of one scan per card.
json card(fake::FakePlatform& p, const Video& v, std::optional<int64_t> viewer) {
  int64_t danmaku = 0, comments = 0;
  for (const Part& part : v.parts) danmaku += static_cast<int64_t>(part.danmaku.size());
  // Replies are stored in the same map as top-level comments, so they are counted too.
  for (const auto& [id, c] : model(p).comments) comments += c.vid == v.vid;
  // The first part decides for the whole video. A square part, or a video without parts, is not
  // vertical.
  const bool vertical = !v.parts.empty() && v.parts[0].h > v.parts[0].w;
  return {{"vid", v.vid},
          {"title", v.title},
          {"cover", coverPath(v.vid)},
          {"duration_ms", durationOf(v)},
          {"zone", v.zone},
          {"zone_name", v.zoneName},
          {"tags", v.tags},
          {"views", v.views},
          {"likes", v.likedBy.size()},
          {"coins", coinsOn(v)},
          {"favorites", v.favoritedBy.size()},
          {"shares", v.shares},
          {"danmaku_count", danmaku},
          {"comment_count", comments},
          {"published_at", v.publishedAt},
          {"collab", v.collab},
          {"uploader", person(p, v.ownerId, viewer)},
          {"invalid", v.invalid},
          {"is_vertical", vertical}};
}

bool upright(const Part& part) { return part.h > part.w; }

// One length of media at 360, 480 and 720: 30 frames a second up to 20 s, 15 beyond.
std::vector<Clip> heights(Format f, int seconds) {
  // A lower frame rate for the longer clips: 20 s still gets 30 frames a second, 40 s and 60 s get
  // 15.
  const int fps = seconds > 20 ? 15 : 30;
  return {{f, 360, seconds, fps}, {f, 480, seconds, fps}, {f, 720, seconds, fps}};
}

// Thumbnails of 160 × 90 (90 × 160 for an upright part), one per 5 s, 100 to a sheet.
struct SpriteShape {
  int64_t cols = 10, rows = 10, w = 160, h = 90, count = 0, sheets = 0;
};

// Both divisions round up. A part of 60,000 ms has (60,000 + 4,999) / 5,000 = 12 thumbnails, which
// fit on (12 + 99) / 100 = 1 sheet. A part of length 0 still has one thumbnail, so there is a
// sheet to fetch.
SpriteShape spriteShape(const Part& part) {
  SpriteShape s;
  if (upright(part)) std::swap(s.w, s.h);
  s.count = std::max<int64_t>(1, (part.durationMs + kBucketMs - 1) / kBucketMs);
  s.sheets = (s.count + s.cols * s.rows - 1) / (s.cols * s.rows);
  return s;
}

// Gives the client the grid and the address of each sheet. The file name is the part's id, an
// underscore and the sheet number, which the sprite route in installPictures takes apart again, so
// the two must change together.
json sprite(const Video& v, const Part& part) {
  // A part that is still being processed has null here, and the sprite route refuses its sheets
  // with 404 for the same reason.
  if (part.status != "ready") return nullptr;
  const SpriteShape s = spriteShape(part);
  json urls = json::array();
  for (int64_t n = 0; n < s.sheets; ++n)
    urls.push_back("/media/v1/sprites/" + v.vid + "/" + std::to_string(part.id) + "_" + std::to_string(n) + ".png");
  return {{"interval_ms", kBucketMs}, {"cols", s.cols}, {"rows", s.rows}, {"w", s.w}, {"h", s.h}, {"count", s.count}, {"urls", urls}};
}

// The part as the player reads it, with one rendition for each clip. The size and bitrate are
// figures computed from the clip height and the part's length, not measured from the media.
json partJson(const fake::FakePlatform& p, const Video& v, const Part& part, size_t idx) {
  json renditions = json::array();
  for (const Clip& clip : part.clips) {
    // Real generated media, made when first fetched (and kept under the build tree).
    const int64_t q = clip.height;
    std::string url = fake_media::link(p, clip);
    // Cuts as many characters as the origin is long off the front, leaving the path alone. This
    // relies on the link beginning with the origin.
    if (part.relativeLinks) url.erase(0, p.origin().size());
    renditions.push_back({{"q", q}, {"w", fake_media::frameWidth(clip)}, {"h", fake_media::frameHeight(clip)},
                          {"size", part.durationMs * q}, {"bitrate", q * 1000}, {"url", url}});
  }
  return {{"id", part.id},       {"idx", idx},     {"title", part.title}, {"status", part.status},
          {"duration_ms", part.durationMs}, {"w", part.w}, {"h", part.h},      {"renditions", renditions},
          {"sprite", sprite(v, part)}, {"live", true}, {"error", ""},      {"cover_candidates", json::array()}};
}

// ---- pictures: covers and sprite sheets, drawn when first asked and kept

// Rows of RGB bytes to paint blocks and numbers on.
struct Canvas {
  // Three bytes a pixel, row after row from the top, without padding between rows. Pixels start at
  // zero, which is black.
  int w, h;
  std::string px;
  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 3, '\0') {}

  // Paints a block given by its top left corner and size. The loops are clipped to the canvas on
  // all four sides, so a block that lies partly or wholly outside doesn't write past px.
  void fill(int x0, int y0, int cw, int ch, uint32_t rgb) {
    for (int y = std::max(0, y0); y < std::min(h, y0 + ch); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x0 + cw); ++x) {
        char* at = &px[(static_cast<size_t>(y) * w + x) * 3];
        // The colour is 0xRRGGBB, and each cast keeps the lowest eight bits of the shifted value.
        at[0] = static_cast<char>(rgb >> 16), at[1] = static_cast<char>(rgb >> 8), at[2] = static_cast<char>(rgb);
      }
  }
  // `n` in 5 × 7 digits of `dot` pixels a dot, centred on (cx, cy).
  void number(int64_t n, int cx, int cy, int dot, uint32_t rgb) {
    static constexpr uint8_t kDigits[10][7] = {
        {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},  {31, 2, 4, 2, 1, 17, 14},
        {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14}, {6, 8, 16, 30, 17, 17, 14}, {31, 1, 2, 4, 8, 8, 8},
        {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12}};
    // The digits are looked up below by their character, so n must not be negative: a minus sign
    // has no entry in the table.
    const std::string text = std::to_string(n);
    // A digit takes five dots and a gap of one. The gap after the last digit is taken off again so
    // that the number is truly centred: two digits at 10 pixels a dot are 2 × 60 - 10 = 110 wide.
    const int advance = 6 * dot, width = static_cast<int>(text.size()) * advance - dot;
    int x = cx - width / 2;
    const int y = cy - 7 * dot / 2;
    for (char ch : text) {
      // The highest of a row's five bits is the leftmost dot, which is why the mask starts at 16
      // and moves right with the column.
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (kDigits[ch - '0'][row] & (16 >> col)) fill(x + col * dot, y + row * dot, dot, dot, rgb);
      x += advance;
    }
  }
  std::string png() const { return area_start::pngOf(w, h, px, false); }
};

// A bright colour per number: hues a golden angle apart, so neighbours in a grid differ.
uint32_t hueOf(int64_t n) {
  // Number 1 gets the hue 137.508 and number 3 gets 412.524 - 360 = 52.524. fmod keeps the angle
  // below 360 however large the number is.
  const auto [r, g, b] = area_start::hueRgb(std::fmod(static_cast<double>(n) * 137.508, 360.0));
  // Maps 0 to 70 and 1 to 220, which leaves out the darkest and lightest levels and fits one byte,
  // so the three shifts below don't run into each other.
  const auto level = [](double v) { return static_cast<uint32_t>(std::lround(70 + 150 * v)); };
  return level(r) << 16 | level(g) << 8 | level(b);
}

// Pictures depend on their numbers only: kept for the process, by their path.
std::string keptPicture(const std::string& key, const std::function<std::string()>& draw) {
  // Held while drawing as well, so two requests for the same picture draw it once. The draw
  // function must not call keptPicture itself, because this mutex can't be locked twice by one
  // thread.
  static std::mutex lock;
  static std::map<std::string, std::string> kept;
  std::lock_guard held(lock);
  // The key has to hold everything the drawing depends on, since a key seen before returns the
  // kept picture without a call to draw.
  auto [it, fresh] = kept.try_emplace(key);
  if (fresh) it->second = draw();
  return it->second;
}

// 480 × 270 (270 × 480 upright): the video's colour, its number on a dark band.
std::string coverPicture(int64_t number, bool tall) {
  const int w = tall ? 270 : 480, h = tall ? 480 : 270;
  Canvas c(w, h);
  c.fill(0, 0, w, h, hueOf(number));
  // The band is 100 pixels high and centred, and the digits on it are 7 × 10 = 70 high, which
  // leaves 15 above and below.
  c.fill(0, h / 2 - 50, w, 100, 0x202020);
  c.number(number, w / 2, h / 2, 10, 0xFFFFFF);
  return c.png();
}

// The sheet `sheet` of `s`: every cell framed and numbered with its index over the part
// (sheet × 100 + cell); cells past the last thumbnail stay dark.
std::string spritePicture(const SpriteShape& s, int64_t sheet) {
  // Walks the cells from left to right and top to bottom. Cell 23 is in column 3 of row 2, and on
  // sheet 1 it carries the index 123.
  const int cw = static_cast<int>(s.w), ch = static_cast<int>(s.h);
  Canvas c(static_cast<int>(s.cols) * cw, static_cast<int>(s.rows) * ch);
  for (int64_t i = 0; i < s.cols * s.rows; ++i) {
    const int x = static_cast<int>(i % s.cols) * cw, y = static_cast<int>(i / s.cols) * ch;
    const int64_t index = sheet * s.cols * s.rows + i;
    if (index >= s.count) {
      c.fill(x, y, cw, ch, 0x101010);
      continue;
    }
    // The whole cell is painted light first and then covered 2 pixels in from each side, so what
    // stays visible is the frame.
    c.fill(x, y, cw, ch, 0xE0E0E0);
    c.fill(x + 2, y + 2, cw - 4, ch - 4, hueOf(index));
    c.number(index, x + cw / 2, y + ch / 2, std::min(cw, ch) / 12, 0x000000);
  }
  return c.png();
}

// The number painted on the cover. A video without a serial falls back to a hash of its id,
// reduced to the range 0 to 999, so that it still has a number to draw.
int64_t coverNumber(const Video& v) {
  if (v.serial > 0) return v.serial;
  return static_cast<int64_t>(std::hash<std::string>{}(v.vid) % 1000);
}

// A whole decimal number of at most 15 digits, else none.
std::optional<int64_t> digitsOf(const std::string& s) {
  // Fifteen digits fit easily into 64 bits, so the conversion below can't overflow and throw.
  // Signs and spaces are refused too, which means a result is not negative.
  if (s.empty() || s.size() > 15 || !std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return std::nullopt;
  return std::stoll(s);
}

void installPictures(fake::FakePlatform& p) {
  p.route("GET", "/media/v1/covers/{file}", [&p](Request& req) {
    const std::string& file = req.param("file");
    // The suffix is tested before the last four characters are cut off, so a short name without it
    // doesn't make the length wrap around. A name without ".png" is treated as an unknown video.
    auto it = g_str_has_suffix(file.c_str(), ".png") ? model(p).videos.find(file.substr(0, file.size() - 4))
                                                      : model(p).videos.end();
    if (it == model(p).videos.end()) throw HttpError(404, "封面不存在");
    const Video& v = it->second;
    const bool tall = !v.parts.empty() && upright(v.parts[0]);
    const int64_t n = coverNumber(v);
    // The key holds the number and the orientation, not the video's id, because nothing else
    // enters the drawing. Two videos with the same number and orientation share one picture.
    const std::string key = "cover/" + std::to_string(n) + (tall ? "/tall" : "");
    return Reply::text(200, keptPicture(key, [n, tall] { return coverPicture(n, tall); }), "image/png");
  });
  p.route("GET", "/media/v1/sprites/{vid}/{file}", [&p](Request& req) {
    const std::string& file = req.param("file");
    const size_t sep = file.find('_');
    const bool png = g_str_has_suffix(file.c_str(), ".png");
    const auto partId = sep == std::string::npos ? std::nullopt : digitsOf(file.substr(0, sep));
    // The 5 stands for the underscore and the four characters of ".png". In "12_0.png" the
    // underscore is at 2 and the length is 8, so one character is read, the "0". As ".png" holds
    // no underscore, the length can't go below zero.
    const auto sheet = sep == std::string::npos || !png ? std::nullopt : digitsOf(file.substr(sep + 1, file.size() - sep - 5));
    auto it = model(p).videos.find(req.param("vid"));
    if (!partId || !sheet || it == model(p).videos.end()) throw HttpError(404, "缩略图不存在");
    const int64_t partNo = *partId, sheetNo = *sheet;
    const auto& parts = it->second.parts;
    auto part = std::find_if(parts.begin(), parts.end(), [&](const Part& x) { return x.id == partNo; });
    // Sheets are numbered from 0, so the number must be below the count: a part with one sheet has
    // sheet 0 and nothing else.
    if (part == parts.end() || part->status != "ready" || sheetNo >= spriteShape(*part).sheets)
      throw HttpError(404, "缩略图不存在");
    const SpriteShape s = spriteShape(*part);
    // The thumbnail size, their count and the sheet number settle the picture, so parts of equal
    // length and orientation share their sheets, whichever video they belong to.
    const std::string key = "sprite/" + std::to_string(s.w) + "x" + std::to_string(s.h) + "/" + std::to_string(s.count) +
                            "/" + std::to_string(sheetNo);
    return Reply::text(200, keptPicture(key, [s, n = sheetNo] { return spritePicture(s, n); }), "image/png");
  });
}

// The user's own folders that hold the video. Folders of other people are passed over even when
// they are public.
json folderIdsOf(fake::FakePlatform& p, int64_t uid, const std::string& vid) {
  json ids = json::array();
  for (const auto& [id, f] : model(p).folders)
    if (f.userId == uid && std::any_of(f.videos.begin(), f.videos.end(), [&](const auto& e) { return e.first == vid; }))
      ids.push_back(id);
  return ids;
}

int64_t balanceOf(fake::FakePlatform& p, int64_t uid) {
  // A user starts with 10 coins, entered at the first look. A later look finds the entry and
  // leaves it as it is.
  auto [it, fresh] = model(p).coinBalance.try_emplace(uid, 10);
  return it->second;
}

// Coins go from the giver to the video's uploader, each side's ledger booking its part.
void giveCoins(fake::FakePlatform& p, int64_t giver, Video& v, int64_t amount) {
  // Nothing is checked here. The caller has already ruled out the uploader's own video, the limit
  // per video and a balance that is too small.
  v.coinsBy[giver] += amount;
  const json video = {{"vid", v.vid}, {"title", v.title}};
  area_video_me::book(p, giver, -amount, "coin_give", fake::stamp(), video);
  area_video_me::book(p, v.ownerId, amount, "coin_receive", fake::stamp(), video);
}

// What the signed-in viewer has done with the video, sent as "me" in the detail and after a
// triple.
json meOf(fake::FakePlatform& p, const Video& v, int64_t uid) {
  // Stays null when the user has no history row for the video, which the client can tell apart
  // from a position of 0.
  json progress = nullptr;
  for (const json& row : model(p).history[uid])
    if (row["vid"] == v.vid) progress = {{"part_idx", row["part_idx"]}, {"position_ms", row["position_ms"]},
                                         {"duration_ms", row["duration_ms"]}, {"watched_at", row["watched_at"]}};
  // Looked up with find because the video is const here and a user who gave nothing has no entry.
  const auto coins = v.coinsBy.find(uid);
  const auto& later = model(p).watchLater[uid];
  return {{"liked", v.likedBy.contains(uid)},
          {"coins", coins == v.coinsBy.end() ? 0 : coins->second},
          {"coin_max", coinMaxOf(v)},
          {"favorited", v.favoritedBy.contains(uid)},
          {"folder_ids", folderIdsOf(p, uid, v.vid)},
          {"watch_later", std::any_of(later.begin(), later.end(), [&](const auto& e) { return e.first == v.vid; })},
          {"coin_balance", balanceOf(p, uid)},
          {"progress", progress}};
}

// The card with the fields that the video page needs on top. An anonymous viewer gets null for
// "me" and is not the owner.
json detail(fake::FakePlatform& p, const Video& v, std::optional<int64_t> viewer) {
  json d = card(p, v, viewer);
  json parts = json::array();
  for (size_t i = 0; i < v.parts.size(); ++i) parts.push_back(partJson(p, v, v.parts[i], i));
  d["description"] = v.description;
  d["copyright"] = v.copyright;
  d["source_url"] = v.sourceUrl;
  d["status"] = v.status;
  d["status_label"] = v.status == "published" ? "" : v.status == "draft" ? "草稿" : "审核中";
  d["allow_danmaku"] = v.allowDanmaku;
  d["allow_comments"] = v.allowComments;
  // Set to null first, so both keys are present when the video names no shop or names one that is
  // not among the merchants.
  d["shop"] = nullptr;
  d["shop_collab"] = nullptr;
  if (v.shopId) {
    const auto& shops = p.model<area_shops::Model>().merchants;
    // The logo and the opening state have fallbacks. The other keys are read directly from a const
    // object, so a merchant record must contain them.
    if (auto it = shops.find(*v.shopId); it != shops.end()) {
      const json& m = it->second;
      d["shop"] = {{"id", m["id"]},           {"name", m["name"]},           {"logo", m.value("logo", "")},
                   {"is_open", m.value("is_open", true)}, {"commission_rate", m["commission_rate"]},
                   {"biz_type", m["biz_type"]}, {"lat", m["lat"]},             {"lng", m["lng"]}};
      d["shop_collab"] = v.collab;
    }
  }
  d["parts"] = parts;
  d["is_owner"] = viewer && *viewer == v.ownerId;
  d["me"] = viewer ? meOf(p, v, *viewer) : json(nullptr);
  d["visibility"] = "public";
  d["link"] = "/v/" + v.vid;
  return d;
}

// A stored danmaku holds its sender's user id. The reply drops it and says just whether the viewer
// sent it, so other senders can be told apart by their user_hash alone.
json danmakuFor(const json& stored, std::optional<int64_t> viewer) {
  json d = stored;
  d["mine"] = viewer && stored["user_id"] == *viewer;
  d.erase("user_id");
  return d;
}

// Builds a comment with its reply count and, when asked, its first three replies. Those are built
// with withReplies off, so the recursion goes one level deep.
json commentJson(fake::FakePlatform& p, const Comment& c, std::optional<int64_t> viewer, bool withReplies) {
  int64_t likes = 0, replyCount = 0;
  // Down votes are stored but not taken off: votes of 1, 1 and -1 give 2 likes.
  for (const auto& [u, vote] : c.votes) likes += vote > 0;
  json replies = json::array();
  for (const auto& [id, r] : model(p).comments) {
    // A top-level comment has no rootId, and an empty optional is unequal to every id, so it is
    // skipped here as well.
    if (r.rootId != c.id) continue;
    ++replyCount;
    if (withReplies && replies.size() < 3) replies.push_back(commentJson(p, r, viewer, false));
  }
  const auto mine = viewer ? c.votes.find(*viewer) : c.votes.end();
  // Throws when the comment's video is not in the Model, so comments must not outlive their video.
  const Video& v = model(p).videos.at(c.vid);
  return {{"id", c.id},
          {"vid", c.vid},
          {"root_id", c.rootId ? json(*c.rootId) : json(nullptr)},
          {"parent_id", c.rootId ? json(*c.rootId) : json(nullptr)},
          {"user", person(p, c.userId, viewer)},
          {"reply_to", nullptr},
          {"text", c.text},
          {"mentions", json::array()},
          {"likes", likes},
          {"my_vote", mine == c.votes.end() ? 0 : mine->second},
          {"reply_count", replyCount},
          {"pinned", c.pinned},
          {"is_up", c.userId == v.ownerId},
          {"created_at", c.createdAt},
          {"replies", replies}};
}

json folderJson(const Folder& f) {
  std::string cover;
  // The cover is that of the first video in the folder. Additions go to the end, so the cover
  // stays the same until that first video is taken out.
  if (!f.videos.empty()) cover = coverPath(f.videos.front().first);
  return {{"id", f.id},         {"title", f.title}, {"is_default", f.isDefault}, {"public", f.isPublic},
          {"count", f.videos.size()}, {"cover", cover}, {"updated_at", fake::stamp()}};
}

// Returns the user's default folder and creates it at the first need, so callers needn't handle
// its absence. The reference is to the stored folder, so additions made through it are kept.
Folder& defaultFolder(fake::FakePlatform& p, int64_t uid) {
  for (auto& [id, f] : model(p).folders)
    if (f.userId == uid && f.isDefault) return f;
  Folder f{p.nextId(), uid, "默认收藏夹", false, true, {}};
  return model(p).folders[f.id] = f;
}

// `adding` more videos would not overfill the folder (else 422).
void requireRoom(const Folder& f, size_t adding) {
  // Just a test, which adds nothing. Handlers call it before their first change, so that a full
  // folder leaves likes, coins and other folders untouched.
  if (f.videos.size() + adding > kFolderVideosMax) throw HttpError(422, "每个收藏夹最多 1,000 个视频");
}

Folder& ownFolder(fake::FakePlatform& p, const Request& req, int64_t uid) {
  auto it = model(p).folders.find(fake::pathId(req));
  // Another user's folder looks the same as a missing one.
  if (it == model(p).folders.end() || it->second.userId != uid) throw HttpError(404, "收藏夹不存在");
  return it->second;
}

// Published videos in a stable order (newest id last), optionally filtered.
template <class Pred>
std::vector<const Video*> published(fake::FakePlatform& p, Pred keep) {
  // The pointers lead to the Model's own records, so the list is meant for use within one request
  // and must not be kept past the removal or renaming of a video.
  std::vector<const Video*> out;
  for (const auto& [vid, v] : model(p).videos)
    if (v.status == "published" && keep(v)) out.push_back(&v);
  return out;
}

// A numbered page: "items" and "has_more"; feeds of `pageSize` also give the next page's
// number as "next_cursor", and `decorate` adds to each card.
Reply numberedPage(fake::FakePlatform& p, const Request& req, const std::vector<const Video*>& all, json extra = {},
                   int64_t pageSize = kPageSize, const std::function<void(const Video&, json&)>& decorate = {}) {
  // Pages count from 0, and a negative number is read as 0.
  const int64_t page = std::max<int64_t>(queryInt(req, "page", 0), 0);
  const auto viewer = p.optionalUser(req);
  json items = json::array();
  // With 25 videos and 10 to a page, page 2 runs from index 20 to 24 and gives five items. A page
  // past the end gives an empty list instead of an error.
  for (size_t i = static_cast<size_t>(page * pageSize); i < all.size() && items.size() < size_t(pageSize); ++i) {
    items.push_back(card(p, *all[i], viewer ? std::optional(viewer->id) : std::nullopt));
    if (decorate) decorate(*all[i], items.back());
  }
  // Compares the start of the next page with the length, so a list of exactly 20 has no page after
  // page 1.
  const bool more = static_cast<size_t>((page + 1) * pageSize) < all.size();
  json out = {{"items", items}, {"has_more", more}};
  // The page size alone decides whether the key is there, so a feed has to pass kFeedPageSize to
  // be paged on by the client.
  if (pageSize == kFeedPageSize) out["next_cursor"] = more ? json(std::to_string(page + 1)) : json(nullptr);
  // The default is a null value, which update would reject, so it is merged only when it is an
  // object.
  if (extra.is_object()) out.update(extra);
  return Reply::json(out);
}

// Sorted in place: "views" most played, "new" newest, "danmaku" most danmaku first;
// any other order keeps the list as it is.
void sortVideos(std::vector<const Video*>& list, const std::string& by) {
  // Danmaku are summed over the parts at each comparison, so this order costs more than the other
  // two.
  const auto danmakuOf = [](const Video* v) {
    size_t n = 0;
    for (const Part& part : v->parts) n += part.danmaku.size();
    return n;
  };
  // The sorts are stable, so videos with equal keys stay in the order that published gave them,
  // and a repeated request pages through the same sequence.
  if (by == "views") std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->views > b->views; });
  if (by == "new") std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->publishedAt > b->publishedAt; });
  if (by == "danmaku")
    std::stable_sort(list.begin(), list.end(), [&](auto* a, auto* b) { return danmakuOf(a) > danmakuOf(b); });
}

// The service was switched closed: every feed and video answers 503.
void requireOpen(fake::FakePlatform& p) {
  // A handler has to call this itself. Those that do call it first, so a closed service answers
  // 503 before a missing login or a bad parameter is noticed.
  if (model(p).closed) throw HttpError(503, kClosedText);
}

// The public score inputs of a video over the last 72 hours (here: all time).
json rankOf(fake::FakePlatform& p, const Video& v) {
  // Weighs the counts into one number. A video with 1,000 views and 10 likes has an interaction of
  // 1,000 / 100 + 10 × 2 = 30.
  int64_t danmaku = 0, comments = 0;
  for (const Part& part : v.parts) danmaku += static_cast<int64_t>(part.danmaku.size());
  for (const auto& [id, c] : model(p).comments) comments += c.vid == v.vid;
  const json counts = {{"views", v.views},          {"likes", v.likedBy.size()}, {"coins", coinsOn(v)},
                       {"favorites", v.favoritedBy.size()}, {"comments", comments}, {"danmaku", danmaku},
                       {"shares", v.shares}};
  // The views are divided as integers, so 199 views are worth 1 and fewer than 100 are worth
  // nothing. The weights are also written out as text in the formula route and must be changed in
  // both places.
  const int64_t interaction = v.views / 100 + int64_t(v.likedBy.size()) * 2 + coinsOn(v) * 3 +
                              int64_t(v.favoritedBy.size()) * 3 + comments * 2 + danmaku + v.shares * 4;
  // The age is fixed at 72 hours, so the divisor is about 636.6 for each video and hot keeps the
  // order of interaction. An interaction of 30 gives about 0.047.
  const double hot = interaction / std::pow(72.0 + 2, 1.5);
  return {{"counts", counts}, {"interaction", interaction}, {"hot", hot}, {"recommend", hot * 1.15}};
}

// A cursor page of any rows.
Reply cursorPage(const Request& req, const std::vector<json>& rows, json extra = {}) {
  // A cursor is a position in the list as it stands now, so rows added or removed between two
  // requests shift the page.
  const size_t from = cursorOf(req);
  json items = json::array();
  size_t i = from;
  // With 25 rows and the cursor 20, this stops at 25 with five items and a null cursor. A cursor
  // past the end gives no items and a null cursor too.
  for (; i < rows.size() && items.size() < size_t(kPageSize); ++i) items.push_back(rows[i]);
  json out = {{"items", items}, {"next_cursor", cursorAfter(i, rows.size())}};
  if (extra.is_object()) out.update(extra);
  return Reply::json(out);
}

// Empty for a visitor who isn't signed in, where requireUser would refuse the request.
std::optional<int64_t> viewerId(fake::FakePlatform& p, const Request& req) {
  const auto u = p.optionalUser(req);
  return u ? std::optional(u->id) : std::nullopt;
}

// ---- routes

void installFeeds(fake::FakePlatform& p) {
  const auto all = [](const Video&) { return true; };
  p.route("GET", "/video/v1/feed/recommend", [&p](Request& req) {
    requireOpen(p);
    const auto viewer = viewerId(p, req);
    // Stands in for the list of hidden videos when nobody is signed in, so the filter below needs
    // no second case.
    const std::set<std::string> none;
    const auto& out = viewer ? model(p).notInterested[*viewer] : none;
    const auto list = published(p, [&](const Video& v) { return !out.contains(v.vid); });
    // The score and the reasons are added card by card. The zone's reason is on each of them, and
    // the one about following comes first where it applies.
    return numberedPage(p, req, list, {}, kFeedPageSize, [&](const Video& v, json& c) {
      c["rank"] = rankOf(p, v);
      json why = json::array();
      if (viewer && model(p).follows.contains({*viewer, v.ownerId})) why.push_back("你关注了这位 UP 主");
      why.push_back("「" + v.zoneName + "」分区近期热门");
      c["why"] = why;
    });
  });
  p.route("GET", "/video/v1/feed/hot", [&p, all](Request& req) {
    requireOpen(p);
    auto list = published(p, all);
    std::stable_sort(list.begin(), list.end(), [](const Video* a, const Video* b) { return a->views > b->views; });
    return numberedPage(p, req, list, {}, kFeedPageSize);
  });
  p.route("GET", "/video/v1/feed/following", [&p](Request& req) {
    requireOpen(p);
    const fake::User& me = p.requireUser(req);
    std::vector<json> rows;
    // Signed-in users only, with cursor paging where the other two feeds use numbered pages.
    for (const Video* v : published(p, [&](const Video& v) { return model(p).follows.contains({me.id, v.ownerId}); }))
      rows.push_back(card(p, *v, me.id));
    return cursorPage(req, rows);
  });
  p.route("GET", "/video/v1/search", [&p](Request& req) {
    requireOpen(p);
    const std::string q = req.queryValue("q").value_or("");
    const std::string zone = req.queryValue("zone").value_or("");
    // These three have to be sent, although the helpers could fill in defaults, so a client that
    // forgets one gets 422. The zone may be left out but not sent empty.
    for (const char* key : {"order", "duration", "page"})
      if (!req.hasQuery(key)) throw HttpError(422, std::string(key) + " 缺失");
    const std::string order = req.queryValue("order").value_or("");
    const int64_t duration = queryInt(req, "duration", 0);
    if (duration < 0 || duration > 4) throw HttpError(422, "duration 只能是 0 到 4");
    if (req.hasQuery("zone") && zone.empty()) throw HttpError(422, "zone 不能为空");
    // Minutes: 1 under 10, 2 from 10 to 30, 3 from 30 to 60, 4 from 60 on.
    const auto lengthFits = [duration](const Video& v) {
      // The minutes are not rounded, so the limits are exact: 600,000 ms is 10.0 minutes and
      // belongs to choice 2, while 599,999 ms still belongs to choice 1.
      const double min = static_cast<double>(durationOf(v)) / 60000.0;
      switch (duration) {
        case 1: return min < 10;
        case 2: return min >= 10 && min < 30;
        case 3: return min >= 30 && min < 60;
        case 4: return min >= 60;
        default: return true;
      }
    };
    const auto matches = [&q](const Video& v) {
      // A plain search for the bytes of q, with case mattering, in the title and the tags. An
      // empty q is found in every title, so it lists all that the other filters let through.
      return v.title.find(q) != std::string::npos ||
             std::any_of(v.tags.begin(), v.tags.end(), [&](const std::string& t) { return t.find(q) != std::string::npos; });
    };
    auto list = published(p, [&](const Video& v) { return matches(v) && lengthFits(v) && (zone.empty() || v.zone == zone); });
    if (order != "default" && order != "views" && order != "new" && order != "danmaku") throw HttpError(422, "order 不认识");
    sortVideos(list, order);
    // Feeds the hot terms. Just the first page counts, so paging through results doesn't log the
    // search again, and a request with an unknown order was refused above and isn't logged.
    if (const auto viewer = viewerId(p, req); viewer && queryInt(req, "page", 0) == 0 && !q.empty())
      model(p).searches.push_back({q, *viewer, fake::wallSec()});
    return numberedPage(p, req, list);
  });
  p.route("GET", "/video/v1/search/users", [&p](Request& req) {
    requireOpen(p);
    const std::string q = req.queryValue("q").value_or("");
    json items = json::array();
    // Goes through the videos to find people, so a user without one is not found. The check
    // against the items so far keeps an uploader with several videos from being listed more than
    // once.
    for (const auto& [vid, v] : model(p).videos) {
      const fake::User* u = p.findUser(v.ownerId);
      if (u && u->name.find(q) != std::string::npos &&
          std::none_of(items.begin(), items.end(), [&](const json& i) { return i["id"] == u->id; }))
        items.push_back(person(p, u->id, viewerId(p, req)));
    }
    return Reply::json({{"items", items}, {"has_more", false}});
  });
  // Terms that at least five different signed-in people searched in the last 24 hours,
  // the most searchers first: one person searching many times moves nothing.
  p.route("GET", "/video/v1/search/hot", [&p](Request&) {
    requireOpen(p);
    const int64_t since = fake::wallSec() - 24 * 3600;
    // Maps a term to the set of people who searched it, and the set is what makes repeated
    // searches by one person count once.
    std::map<std::string, std::set<int64_t>> who;
    for (const auto& s : model(p).searches)
      if (s.at >= since) who[s.term].insert(s.userId);
    std::vector<std::pair<std::string, size_t>> hot;
    for (const auto& [term, users] : who)
      if (users.size() >= kHotSearchers) hot.emplace_back(term, users.size());
    // Terms with equally many searchers keep the alphabetical order of the map.
    std::stable_sort(hot.begin(), hot.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    json items = json::array();
    for (const auto& [term, n] : hot) items.push_back({{"term", term}, {"users", n}});
    return Reply::json({{"items", items}});
  });
  p.route("GET", "/video/v1/zones", [&p](Request&) {
    requireOpen(p);
    json items = json::array();
    // The zones come in the order of the table, and one without videos is listed with a count of
    // 0.
    for (const auto& [key, name] : kZones) {
      const auto count = published(p, [&](const Video& v) { return v.zone == key; }).size();
      items.push_back({{"zone", key}, {"name", name}, {"count", count}});
    }
    return Reply::json({{"items", items}});
  });
  p.route("GET", "/video/v1/zones/{zone}", [&p](Request& req) {
    requireOpen(p);
    const std::string zone = req.param("zone");
    const std::string order = req.queryValue("order").value_or("");
    // The order has no default here, so leaving it out is refused. An unknown zone is not an error
    // and gives an empty page.
    if (order != "hot" && order != "new") throw HttpError(422, "order 只能是 hot 或 new");
    auto list = published(p, [&](const Video& v) { return v.zone == zone; });
    sortVideos(list, order == "hot" ? "views" : "new");
    return numberedPage(p, req, list);
  });
  p.route("GET", "/video/v1/rank", [&p](Request& req) {
    requireOpen(p);
    const int64_t days = queryInt(req, "days", 0);
    // A missing value is read as 0 and refused by the same test.
    if (days < 1) throw HttpError(422, "days 必须是正整数");
    const std::string zone = req.queryValue("zone").value_or("");
    if (req.hasQuery("zone") && zone.empty()) throw HttpError(422, "zone 不能为空");
    // Newer than the window (the seed spreads its videos over 60 days), by the public score.
    const std::string from = fake::stamp(static_cast<int>(-days * 24 * 60));
    auto list = published(p, [&](const Video& v) { return (zone.empty() || v.zone == zone) && v.publishedAt >= from; });
    std::vector<std::pair<int64_t, const Video*>> scored;
    // The score is worked out once per video before sorting, because rankOf scans the comments and
    // would be costly inside the comparison.
    for (const Video* v : list) scored.emplace_back(rankOf(p, *v)["interaction"].get<int64_t>(), v);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto viewer = viewerId(p, req);
    json items = json::array();
    for (size_t i = 0; i < scored.size() && i < kRankSize; ++i) {
      json c = card(p, *scored[i].second, viewer);
      c["rank"] = rankOf(p, *scored[i].second);
      // Positions count from 1.
      c["position"] = i + 1;
      items.push_back(std::move(c));
    }
    return Reply::json({{"items", items}, {"window_start", from}});
  });
  p.route("GET", "/video/v1/rank/formula", [](Request&) {
    return Reply::json(
        {{"formula",
          "interaction = views/100 + likes×2 + coins×3 + favorites×3 + comments×2 + danmaku + shares×4\n"
          "hot = interaction / (hours + 2)^1.5\n"
          "recommend = hot × 1.15(你常看的分区)"},
         {"source", "video/ranking/score.py"}});
  });
}

// Registers the routes of a single video and the list of videos to watch later. Most handlers
// start with visibleVideo, so they work on published videos and on the user's own unpublished
// ones.
void installVideo(fake::FakePlatform& p) {
  p.route("GET", "/video/v1/videos/{vid}", [&p](Request& req) {
    requireOpen(p);
    const Video& v = visibleVideo(p, req);
    return Reply::json(detail(p, v, viewerId(p, req)));
  });
  p.route("GET", "/video/v1/videos/{vid}/related", [&p](Request& req) {
    const Video& v = visibleVideo(p, req);
    json items = json::array();
    // Related means the same zone without the video itself. The list comes whole, in the order of
    // published.
    for (const Video* o : published(p, [&](const Video& x) { return x.vid != v.vid && x.zone == v.zone; }))
      items.push_back(card(p, *o, viewerId(p, req)));
    return Reply::json({{"items", items}});
  });
  p.route("POST", "/video/v1/videos/{vid}/view", [&p](Request& req) {
    Video& v = visibleVideo(p, req);
    const json body = req.objectBody();
    const int64_t partId = bodyInt(body, "part_id");
    const int64_t position = bodyInt(body, "position_ms");
    // The value isn't used, but the call still refuses a request that lacks it or sends another
    // type.
    bodyInt(body, "played_ms");
    auto part = std::find_if(v.parts.begin(), v.parts.end(), [&](const Part& x) { return x.id == partId; });
    if (part == v.parts.end()) throw HttpError(404, "分P不存在");
    ++v.views;
    // The view itself counts for everybody. The history is written for signed-in users who haven't
    // paused it.
    if (const auto me = viewerId(p, req); me && !historyPaused(p, *me)) {
      auto& rows = model(p).history[*me];
      // The old row goes before the new one is put in front, so the history holds one row per
      // video with the latest first.
      std::erase_if(rows, [&](const json& r) { return r["vid"] == v.vid; });
      rows.insert(rows.begin(), json{{"vid", v.vid}, {"part_idx", part - v.parts.begin()}, {"position_ms", position},
                                     {"duration_ms", part->durationMs}, {"watched_at", fake::stamp()}});
    }
    return Reply::json({{"ok", true}, {"views", v.views}});
  });
  p.route("POST", "/video/v1/videos/{vid}/like", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Video& v = visibleVideo(p, req);
    // The body gives the wanted state instead of a switch, so sending the same request twice has
    // the effect of sending it once.
    if (bodyBool(req.objectBody(), "like")) v.likedBy.insert(me.id);
    else v.likedBy.erase(me.id);
    return Reply::json({{"liked", v.likedBy.contains(me.id)}, {"likes", v.likedBy.size()}});
  });
  p.route("POST", "/video/v1/videos/{vid}/coin", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Video& v = visibleVideo(p, req);
    const json body = req.objectBody();
    const int64_t amount = bodyInt(body, "amount");
    const bool like = bodyBool(body, "like");
    if (v.ownerId == me.id) throw HttpError(400, "不能给自己投币");
    // The limit covers what was given before: where 2 coins are allowed and 1 is given, an amount
    // of 2 makes 3 and is refused. All checks come before giveCoins, which makes none.
    if (amount < 1 || v.coinsBy[me.id] + amount > coinMaxOf(v))
      throw HttpError(400, "每个视频最多投 " + std::to_string(coinMaxOf(v)) + " 个币");
    if (balanceOf(p, me.id) < amount) throw HttpError(400, "硬币不足");
    giveCoins(p, me.id, v, amount);
    if (like) v.likedBy.insert(me.id);
    return Reply::json({{"coins_given", v.coinsBy[me.id]}, {"coins", coinsOn(v)}, {"coin_balance", balanceOf(p, me.id)}});
  });
  p.route("POST", "/video/v1/videos/{vid}/triple", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Video& v = visibleVideo(p, req);
    // Tested before the like and the coins are stored, so a full default folder refuses the whole
    // triple and not just its last third.
    if (!v.favoritedBy.contains(me.id)) requireRoom(defaultFolder(p, me.id), 1);
    v.likedBy.insert(me.id);
    std::string note;
    // Gives as much as is still allowed and can be paid. With 2 allowed, none given and a balance
    // of 1, one coin goes over. With the limit already reached want is 0, and no note is sent.
    const int64_t want = coinMaxOf(v) - v.coinsBy[me.id];
    const int64_t give = v.ownerId == me.id ? 0 : std::min(want, balanceOf(p, me.id));
    if (give > 0) {
      giveCoins(p, me.id, v, give);
    } else if (want > 0) {
      note = "硬币不足,没有投币";
    }
    // A video that is already a favorite stays in the folders it is in. Otherwise it goes into the
    // default folder.
    if (!v.favoritedBy.contains(me.id)) {
      v.favoritedBy.insert(me.id);
      defaultFolder(p, me.id).videos.emplace_back(v.vid, fake::stamp());
    }
    return Reply::json({{"me", meOf(p, v, me.id)}, {"likes", v.likedBy.size()}, {"coins", coinsOn(v)},
                        {"favorites", v.favoritedBy.size()}, {"coin_note", note}});
  });
  // The list names the complete set of folders that should hold the video afterwards. An empty
  // list ends the favorite, and a body without the key means the default folder.
  p.route("POST", "/video/v1/videos/{vid}/favorite", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Video& v = visibleVideo(p, req);
    const json body = req.objectBody();
    std::vector<int64_t> wanted;
    if (body.contains("folder_ids")) {
      if (!body["folder_ids"].is_array()) throw HttpError(422, "folder_ids 必须是列表");
      for (const json& id : body["folder_ids"]) {
        if (!id.is_number_integer()) throw HttpError(422, "folder_ids 必须是整数列表");
        // Every id is looked up before a folder is changed, so one unknown id refuses the request
        // with nothing half done.
        auto it = model(p).folders.find(id.get<int64_t>());
        if (it == model(p).folders.end() || it->second.userId != me.id) throw HttpError(404, "收藏夹不存在");
        wanted.push_back(it->first);
      }
    } else {
      wanted.push_back(defaultFolder(p, me.id).id);
    }
    // A folder that already holds the video needs no room, because below it is taken out and put
    // back in. Only the others must have a free place.
    for (const int64_t id : wanted) {
      const Folder& f = model(p).folders.at(id);
      if (std::none_of(f.videos.begin(), f.videos.end(), [&](const auto& e) { return e.first == v.vid; })) requireRoom(f, 1);
    }
    for (auto& [id, f] : model(p).folders) {
      if (f.userId != me.id) continue;
      // Takes the video out of each of the user's folders and adds it again to the wanted ones.
      // From folders 3 and 5 with the list 5 and 7, it leaves 3, moves to the end of 5 with a new
      // time and enters 7. An id given twice adds it once, since the loop runs over the folders.
      std::erase_if(f.videos, [&](const auto& e) { return e.first == v.vid; });
      if (std::find(wanted.begin(), wanted.end(), id) != wanted.end()) f.videos.emplace_back(v.vid, fake::stamp());
    }
    if (wanted.empty()) v.favoritedBy.erase(me.id);
    else v.favoritedBy.insert(me.id);
    return Reply::json({{"favorited", !wanted.empty()}, {"favorites", v.favoritedBy.size()},
                        {"folder_ids", folderIdsOf(p, me.id, v.vid)}});
  });
  p.route("POST", "/video/v1/videos/{vid}/share", [&p](Request& req) {
    Video& v = visibleVideo(p, req);
    // The channel is read before either counter moves, so a request without it changes neither,
    // and the total stays in step with the counts per channel.
    ++v.sharesBy[bodyText(req.objectBody(), "channel")];
    ++v.shares;
    return Reply::json({{"shares", v.shares}});
  });
  p.route("POST", "/video/v1/videos/{vid}/not-interested", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    // Read by the recommended feed above, which leaves these videos out for this user. The other
    // feeds still show them.
    model(p).notInterested[me.id].insert(visibleVideo(p, req).vid);
    return Reply::json({{"ok", true}});
  });
  p.route("POST", "/video/v1/me/watch-later", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const std::string vid = bodyText(req.objectBody(), "vid");
    if (!model(p).videos.contains(vid)) throw HttpError(404, "视频不存在");
    auto& list = model(p).watchLater[me.id];
    // A video already in the list keeps its place and time, and is accepted even when the list is
    // full.
    if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e.first == vid; })) {
      if (int64_t(list.size()) >= kWatchLaterMax) throw HttpError(422, "稍后再看最多 100 个");
      // New entries go to the front, so the latest comes first.
      list.emplace(list.begin(), vid, fake::stamp());
    }
    return Reply::json({{"ok", true}, {"count", list.size()}});
  });
  p.route("DELETE", "/video/v1/me/watch-later/{vid}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    // A video that isn't in the list gives the same empty reply, so the request can be repeated.
    std::erase_if(model(p).watchLater[me.id], [&](const auto& e) { return e.first == req.param("vid"); });
    return Reply::empty();
  });
}

void installComments(fake::FakePlatform& p) {
  p.route("GET", "/video/v1/videos/{vid}/comments", [&p](Request& req) {
    const Video& v = visibleVideo(p, req);
    const std::string sort = req.queryValue("sort").value_or("");
    if (sort != "hot" && sort != "new") throw HttpError(422, "sort 只能是 hot 或 new");
    std::vector<const Comment*> top;
    // Replies are left out here and come inside their root comment. The "total" sent below
    // therefore counts top-level comments alone.
    for (const auto& [id, c] : model(p).comments)
      if (c.vid == v.vid && !c.rootId) top.push_back(&c);
    // Reversing must come before the pinned comment is moved: the other way round would send it to
    // the end. The partition is stable, so the rest keep their order.
    if (sort == "new") std::reverse(top.begin(), top.end());
    std::stable_partition(top.begin(), top.end(), [](const Comment* c) { return c->pinned; });
    std::vector<json> rows;
    for (const Comment* c : top) rows.push_back(commentJson(p, *c, viewerId(p, req), true));
    return cursorPage(req, rows, {{"total", rows.size()}});
  });
  p.route("POST", "/video/v1/videos/{vid}/comments", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const Video& v = visibleVideo(p, req);
    if (!v.allowComments) throw HttpError(403, "UP 主关闭了评论");
    const json body = req.objectBody();
    // The key must be sent even for a top-level comment, which gives it as null.
    if (!body.contains("parent_id")) throw HttpError(422, "parent_id 必须给出");
    const std::string text = bodyText(body, "text");
    if (text.empty()) throw HttpError(422, "评论不能为空");
    Comment c{p.nextId(), v.vid, me.id, std::nullopt, text, {}, false, fake::stamp()};
    if (!body["parent_id"].is_null()) {
      auto parent = model(p).comments.find(bodyInt(body, "parent_id"));
      if (parent == model(p).comments.end() || parent->second.vid != v.vid) throw HttpError(404, "评论不存在");
      // Threads are one level deep. A reply to a reply is put under the same root: answering
      // comment 9, whose root is 4, stores 4, and answering comment 4 itself stores 4 too.
      c.rootId = parent->second.rootId.value_or(parent->first);
    }
    model(p).comments[c.id] = c;
    return Reply::json(commentJson(p, c, me.id, false));
  });
  p.route("GET", "/video/v1/comments/{id}/replies", [&p](Request& req) {
    const int64_t root = fake::pathId(req);
    if (!model(p).comments.contains(root)) throw HttpError(404, "评论不存在");
    std::vector<json> rows;
    for (const auto& [id, c] : model(p).comments)
      if (c.rootId == root) rows.push_back(commentJson(p, c, viewerId(p, req), false));
    return cursorPage(req, rows);
  });
  p.route("POST", "/video/v1/comments/{id}/vote", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    auto it = model(p).comments.find(fake::pathId(req));
    if (it == model(p).comments.end()) throw HttpError(404, "评论不存在");
    const int64_t vote = bodyInt(req.objectBody(), "vote");
    if (vote < -1 || vote > 1) throw HttpError(422, "vote 只能是 -1、0 或 1");
    // A vote of 0 takes the user's vote back by removing it. Voting again replaces the earlier
    // vote, since there is one entry per user.
    if (vote == 0) it->second.votes.erase(me.id);
    else it->second.votes[me.id] = vote;
    const json c = commentJson(p, it->second, me.id, false);
    return Reply::json({{"likes", c["likes"]}, {"my_vote", c["my_vote"]}});
  });
  p.route("POST", "/video/v1/comments/{id}/pin", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    auto it = model(p).comments.find(fake::pathId(req));
    if (it == model(p).comments.end()) throw HttpError(404, "评论不存在");
    // The owner of the video decides, not the author of the comment.
    if (model(p).videos.at(it->second.vid).ownerId != me.id) throw HttpError(403, "只有 UP 主可以置顶");
    // Read before the loop, so a malformed body leaves the present pin alone.
    const bool pinned = bodyBool(req.objectBody(), "pinned");
    // Clearing the whole video first keeps at most one comment pinned.
    for (auto& [id, c] : model(p).comments)
      if (c.vid == it->second.vid) c.pinned = false;
    it->second.pinned = pinned;
    return Reply::json({{"ok", true}, {"pinned", pinned}});
  });
  p.route("DELETE", "/video/v1/comments/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    auto it = model(p).comments.find(fake::pathId(req));
    if (it == model(p).comments.end()) throw HttpError(404, "评论不存在");
    // A comment may be removed by its author and by the uploader of the video.
    if (it->second.userId != me.id && model(p).videos.at(it->second.vid).ownerId != me.id)
      throw HttpError(403, "只能删除自己的评论");
    // Copied out because the erasing below removes the very element that the iterator points to,
    // while the condition still needs its id for the rest.
    const int64_t id = it->first;
    // A root takes its replies with it, so no reply is left without a root. Nothing hangs on a
    // reply, so with one of those just the reply goes.
    std::erase_if(model(p).comments, [&](const auto& e) { return e.first == id || e.second.rootId == id; });
    return Reply::empty();
  });
}

// Answers one six-minute segment of a part's danmaku, either at once or, while the Model holds
// segments back, when releaseSegments is called.
void answerSegment(fake::FakePlatform& p, Request& req, std::shared_ptr<fake::Responder> out) {
  const int64_t partId = fake::pathId(req);
  const Part& part = partById(p, partId);
  const Video& v = videoOfPart(p, partId);
  // The default of -1 makes a missing number fail the same test as a negative one.
  const int64_t n = queryInt(req, "segment", -1);
  if (n < 0) throw HttpError(422, "segment 必须是非负整数");
  const auto viewer = viewerId(p, req);
  json items = json::array();
  for (const json& d : part.danmaku) {
    const int64_t t = d["time_ms"].get<int64_t>();
    // The start belongs to the segment and the end to the next one: a danmaku at 360,000 ms is in
    // segment 1, not in segment 0, so none is sent twice.
    if (t >= n * kSegmentMs && t < (n + 1) * kSegmentMs) items.push_back(danmakuFor(d, viewer));
  }
  // Rounded up, and at least 1 so that an empty part still has a segment to ask for. A number set
  // in the Model replaces it in the reply without changing how the items are chosen.
  const int64_t own = std::max<int64_t>(1, (part.durationMs + kSegmentMs - 1) / kSegmentMs);
  Reply reply = Reply::json({{"segments", model(p).segments.value_or(own)},
                             {"allow_danmaku", v.allowDanmaku},
                             {"items", v.allowDanmaku ? items : json::array()}});
  // The finished reply is kept along with its responder, so it shows the danmaku as they were when
  // the request came in, not when it is released.
  if (model(p).holdSegments) model(p).held.emplace_back(std::move(out), std::move(reply));
  else out->send(std::move(reply));
}

void installDanmaku(fake::FakePlatform& p) {
  p.routeAsync("GET", "/video/v1/parts/{id}/danmaku", [&p](Request& req, std::shared_ptr<fake::Responder> out) {
    try {
      // Passes a copy of the pointer. The callee moves its own copy away when it holds the reply
      // back, and this one stays valid for the handler below.
      answerSegment(p, req, out);
    } catch (const HttpError& e) {
      // The answer leaves through the responder and not as a return value, so an error has to be
      // turned into a reply here for the client to get one.
      out->send(Reply::errorDetail(e.status, e.detail));
    }
  });
  p.route("GET", "/video/v1/parts/{id}/danmaku/density", [&p](Request& req) {
    const Part& part = partById(p, fake::pathId(req));
    // One bucket per 5 s, rounded up: a part of 60,000 ms has buckets 0 to 11. A danmaku at
    // exactly 60,000 ms falls into 12, which the test below leaves out.
    std::vector<int64_t> counts(static_cast<size_t>(std::max<int64_t>(1, (part.durationMs + kBucketMs - 1) / kBucketMs)));
    for (const json& d : part.danmaku) {
      const size_t b = static_cast<size_t>(d["time_ms"].get<int64_t>() / kBucketMs);
      if (b < counts.size()) ++counts[b];
    }
    return Reply::json({{"counts", counts}, {"bucket_ms", kBucketMs}});
  });
  p.route("POST", "/video/v1/parts/{id}/danmaku", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t partId = fake::pathId(req);
    const Part& part = partById(p, partId);
    if (!videoOfPart(p, partId).allowDanmaku) throw HttpError(403, "UP 主关闭了弹幕");
    const json body = req.objectBody();
    const int64_t t = bodyInt(body, "time_ms"), mode = bodyInt(body, "mode"), color = bodyInt(body, "color"),
                  size = bodyInt(body, "size");
    const std::string text = bodyText(body, "text");
    // Counts characters and not bytes, so a Chinese character, three bytes in UTF-8, counts as
    // one.
    if (text.empty() || g_utf8_strlen(text.c_str(), -1) > 100) throw HttpError(422, "弹幕要 1 到 100 个字");
    // The very end of the part is still allowed.
    if (t < 0 || t > part.durationMs) throw HttpError(422, "时间不在视频里");
    if (mode != 1 && mode != 4 && mode != 5) throw HttpError(422, "mode 只能是 1、4 或 5");
    if (color < 0 || color > 0xFFFFFF || (size != 18 && size != 25)) throw HttpError(422, "颜色或字号不对");
    const int64_t id = addDanmaku(p, partId, me.id, {{"time_ms", t}, {"mode", mode}, {"color", color}, {"size", size},
                                                    {"text", text}});
    // The new row sits somewhere in a list ordered by time, so it is found again by its id. The
    // reply is built from the stored row and thus shows the fields that addDanmaku filled in.
    for (const json& d : partById(p, partId).danmaku)
      if (d["id"] == id) return Reply::json(danmakuFor(d, me.id));
    throw HttpError(500, "lost");
  });
  p.route("DELETE", "/video/v1/danmaku/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t id = fake::pathId(req);
    // A danmaku is known by its id alone, so the parts of all videos are searched. Returning right
    // after the erase matters, since the iterator is no longer valid then.
    for (auto& [vid, v] : model(p).videos) {
      for (Part& part : v.parts) {
        auto it = std::find_if(part.danmaku.begin(), part.danmaku.end(), [&](const json& d) { return d["id"] == id; });
        if (it == part.danmaku.end()) continue;
        // Both the sender and the owner of the video may delete it.
        if ((*it)["user_id"] != me.id && v.ownerId != me.id) throw HttpError(403, "只能删除自己的弹幕");
        part.danmaku.erase(it);
        return Reply::empty();
      }
    }
    throw HttpError(404, "弹幕不存在");
  });
  p.route("POST", "/video/v1/reports", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    json body = req.objectBody();
    // These three calls just refuse a report in which the field is missing or isn't text.
    bodyText(body, "target_type");
    bodyText(body, "reason_code");
    bodyText(body, "note");
    body["reporter"] = me.id;
    // Stored before the count, so the present report is included in it.
    model(p).reports.push_back(body);
    // From the third person reporting the same target on, it is escalated.
    std::set<int64_t> reporters;
    // Collects people and not reports, so one person reporting three times stays at "pending". A
    // target_id or vid missing on both sides compares as null with null and counts as the same.
    for (const json& r : model(p).reports)
      if (r["target_type"] == body["target_type"] && r.value("target_id", json()) == body.value("target_id", json()) &&
          r.value("vid", json()) == body.value("vid", json()))
        reporters.insert(r["reporter"].get<int64_t>());
    return Reply::json({{"ok", true}, {"id", p.nextId()}, {"status", reporters.size() >= 3 ? "escalated" : "pending"}});
  });
}

void installUsers(fake::FakePlatform& p) {
  p.route("POST", "/video/v1/users/{id}/follow", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const int64_t uid = fake::pathId(req);
    if (!p.findUser(uid)) throw HttpError(404, "用户不存在");
    if (uid == me.id) throw HttpError(400, "不能关注自己");
    // Refuses a new follow but lets an existing one be ended, since the test applies only when the
    // body asks to follow.
    if (model(p).unfollowable.contains(uid) && bodyBool(req.objectBody(), "follow")) throw HttpError(403, "对方不接受关注");
    if (bodyBool(req.objectBody(), "follow")) model(p).follows.insert({me.id, uid});
    else model(p).follows.erase({me.id, uid});
    return Reply::json({{"followed", model(p).follows.contains({me.id, uid})}, {"fans", followersOf(p, uid)}});
  });
  p.route("GET", "/video/v1/users/{id}/space", [&p](Request& req) {
    requireOpen(p);
    const int64_t uid = fake::pathId(req);
    if (!p.findUser(uid)) throw HttpError(404, "用户不存在");
    const auto viewer = viewerId(p, req);
    const auto own = published(p, [&](const Video& v) { return v.ownerId == uid; });
    int64_t likes = 0;
    // Counts the likes of published videos, the same ones as the number of videos next to it.
    for (const Video* v : own) likes += static_cast<int64_t>(v->likedBy.size());
    const json stats = {{"following", std::count_if(model(p).follows.begin(), model(p).follows.end(),
                                                    [&](const auto& f) { return f.first == uid; })},
                        {"fans", followersOf(p, uid)},
                        {"likes", likes},
                        {"videos", own.size()}};
    // An anonymous viewer is an empty optional, which equals no id, so this is false without a
    // separate test.
    const bool self = viewer == uid;
    // Others see only the public folders.
    json folders = json::array();
    for (const auto& [id, f] : model(p).folders)
      if (f.userId == uid && (self || f.isPublic)) folders.push_back(folderJson(f));
    return Reply::json({{"user", person(p, uid, viewer)},
                        {"stats", stats},
                        {"is_self", self},
                        {"followed", viewer && model(p).follows.contains({*viewer, uid})},
                        {"can_follow", !self && !model(p).unfollowable.contains(uid)},
                        {"folders", folders}});
  });
  p.route("GET", "/video/v1/users/{id}/videos", [&p](Request& req) {
    requireOpen(p);
    const int64_t uid = fake::pathId(req);
    const std::string order = req.queryValue("order").value_or("");
    if (order != "new" && order != "views") throw HttpError(422, "order 只能是 new 或 views");
    auto list = published(p, [&](const Video& v) { return v.ownerId == uid; });
    sortVideos(list, order);
    return numberedPage(p, req, list);
  });
  // One handler serves both lists. In a follow pair the first is the follower: "following" matches
  // the first and lists the second, "fans" the other way round.
  for (const char* which : {"following", "fans"}) {
    const bool fans = std::string(which) == "fans";
    // The flag is captured by value because the loop variable is gone by the time a request
    // arrives.
    p.route("GET", std::string("/video/v1/users/{id}/") + which, [&p, fans](Request& req) {
      const int64_t uid = fake::pathId(req);
      std::vector<json> rows;
      for (const auto& [a, b] : model(p).follows)
        if ((fans ? b : a) == uid) rows.push_back(person(p, fans ? a : b, viewerId(p, req)));
      return cursorPage(req, rows);
    });
  }
}

void installFavorites(fake::FakePlatform& p) {
  p.route("GET", "/video/v1/me/favorites", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    // Called for its effect: it creates the folder for a new user, so the list below has at least
    // that one.
    defaultFolder(p, me.id);
    json items = json::array();
    for (const auto& [id, f] : model(p).folders)
      if (f.userId == me.id) items.push_back(folderJson(f));
    return Reply::json({{"items", items}});
  });
  p.route("PATCH", "/video/v1/me/favorites/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Folder& f = ownFolder(p, req, me.id);
    const json body = req.objectBody();
    // A key that isn't sent leaves its field as it is.
    if (body.contains("title")) f.title = bodyText(body, "title");
    if (body.contains("public")) f.isPublic = bodyBool(body, "public");
    return Reply::json(folderJson(f));
  });
  p.route("DELETE", "/video/v1/me/favorites/{id}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Folder& f = ownFolder(p, req, me.id);
    // The default folder is where a favorite without a chosen folder goes, so it can't be removed.
    if (f.isDefault) throw HttpError(400, "默认收藏夹不能删除");
    model(p).folders.erase(f.id);
    return Reply::empty();
  });
  // Shared by the owner's route and the public one, which differ only in who may see the folder.
  // It is copied into both handlers, as the local variable ends with this function.
  const auto folderPage = [&p](Request& req, const Folder& f) {
    std::vector<json> rows;
    // A video in a folder has to be in the Model, because at throws for an unknown id.
    for (const auto& [vid, at] : f.videos)
      rows.push_back({{"video", card(p, model(p).videos.at(vid), viewerId(p, req))}, {"added_at", at}});
    return cursorPage(req, rows, {{"folder", folderJson(f)}});
  };
  p.route("GET", "/video/v1/me/favorites/{id}", [&p, folderPage](Request& req) {
    const fake::User& me = p.requireUser(req);
    return folderPage(req, ownFolder(p, req, me.id));
  });
  p.route("GET", "/video/v1/favorites/{id}", [&p, folderPage](Request& req) {
    auto it = model(p).folders.find(fake::pathId(req));
    const auto viewer = viewerId(p, req);
    // A private folder answers 404 to everyone but its owner. An anonymous viewer is unequal to
    // every user id and is refused by the same comparison.
    if (it == model(p).folders.end() || (!it->second.isPublic && viewer != it->second.userId))
      throw HttpError(404, "收藏夹不存在");
    return folderPage(req, it->second);
  });
  p.route("POST", "/video/v1/me/favorites/{id}/move", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Folder& from = ownFolder(p, req, me.id);
    const json body = req.objectBody();
    if (!body.value("vids", json()).is_array()) throw HttpError(422, "vids 必须是列表");
    // Stays null when the body has no "to", and then the videos are just taken out of the folder.
    Folder* to = nullptr;
    if (body.contains("to")) {
      auto it = model(p).folders.find(bodyInt(body, "to"));
      if (it == model(p).folders.end() || it->second.userId != me.id) throw HttpError(404, "收藏夹不存在");
      to = &it->second;
    }
    const auto holds = [](const Folder& f, const json& vid) {
      return std::find_if(f.videos.begin(), f.videos.end(), [&](const auto& e) { return e.first == vid; }) != f.videos.end();
    };
    if (to) {
      // Works out how many videos would really be new to the target: those in the source that the
      // target doesn't hold. As a set it counts an id once even when the request names it twice.
      std::set<std::string> arriving;
      for (const json& vid : body["vids"])
        if (vid.is_string() && holds(from, vid) && !holds(*to, vid)) arriving.insert(vid.get<std::string>());
      requireRoom(*to, arriving.size());
    }
    int moved = 0;
    for (const json& vid : body["vids"]) {
      auto it = std::find_if(from.videos.begin(), from.videos.end(), [&](const auto& e) { return e.first == vid; });
      if (it == from.videos.end()) continue;
      // The entry is copied before it is erased, and it keeps the time at which it was first
      // added. A video the target already has is only taken out of the source, and counts as moved
      // as well.
      if (to && !holds(*to, vid)) to->videos.push_back(*it);
      from.videos.erase(it);
      ++moved;
    }
    return Reply::json({{"ok", true}, {"moved", moved}});
  });
}

void installMe(fake::FakePlatform& p) {
  p.route("DELETE", "/video/v1/me/history/{vid}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    std::erase_if(model(p).history[me.id], [&](const json& r) { return r["vid"] == req.param("vid"); });
    return Reply::empty();
  });
  p.route("DELETE", "/video/v1/me/history", [&p](Request& req) {
    model(p).history[p.requireUser(req).id].clear();
    return Reply::empty();
  });
  // Creates a user's settings with the defaults at first use. The return type is spelled out as a
  // reference, since without it the lambda would return a copy and the PATCH route would change
  // nothing stored.
  const auto settingsOf = [&p](int64_t uid) -> json& {
    auto [it, fresh] = model(p).settings.try_emplace(uid, json{{"history_paused", false}, {"personalize", true}});
    return it->second;
  };
  p.route("GET", "/video/v1/me/settings", [&p, settingsOf](Request& req) { return Reply::json(settingsOf(p.requireUser(req).id)); });
  p.route("PATCH", "/video/v1/me/settings", [&p, settingsOf](Request& req) {
    json& s = settingsOf(p.requireUser(req).id);
    const json body = req.objectBody();
    // Only these two keys are taken over, and others in the body are ignored.
    for (const char* key : {"history_paused", "personalize"})
      if (body.contains(key)) s[key] = bodyBool(body, key);
    return Reply::json(s);
  });
}

// The handlers keep a reference to the platform, so it must live as long as they can be called.
void install(fake::FakePlatform& p) {
  installFeeds(p);
  installVideo(p);
  installComments(p);
  installDanmaku(p);
  installUsers(p);
  installFavorites(p);
  installMe(p);
  installPictures(p);
}

// About 120 videos over the zones from eight uploaders, the demo user following three:
// some collaborations with a seeded shop (commission 5 % and 3.5 %), some taken down.
// The upright videos of the vertical feed are area_video_vertical's.
void seedFeeds(fake::FakePlatform& p, int64_t me) {
  // The merchants are read right below, so the shops have to be seeded before.
  p.seedFirst("shops");
  auto& shops = p.model<area_shops::Model>().merchants;
  std::vector<int64_t> shopIds;
  for (const auto& [id, m] : shops) shopIds.push_back(id);
  if (shopIds.size() > 1) shops[shopIds[1]]["commission_rate"] = 0.035;
  const char* names[] = {"阿饭的厨房", "城市漫游者", "一只猫叫土豆", "硬核科技说", "舞蹈练习生", "周末去哪儿", "老王修车", "游戏研究社"};
  std::vector<int64_t> ups;
  for (int i = 0; i < 8; ++i) ups.push_back(p.addUser({0, "1390000010" + std::to_string(i), names[i], "customer"}).id);
  for (int i = 0; i < 3; ++i) model(p).follows.insert({me, ups[static_cast<size_t>(i)]});
  // A fixed seed gives the same videos on every run. The numbers are drawn in sequence, so one
  // more draw in the loop changes the views, shares and dates of the videos after it.
  std::mt19937 rng(20261218);
  for (int i = 0; i < 120; ++i) {
    // Video i is in zone i % 15 and belongs to uploader i % 8, so each zone gets 120 / 15 = 8
    // videos, numbered 1 to 8 in their titles.
    const auto& [zone, zoneName] = kZones[i % 15];
    const std::string title = std::string(zoneName) + "日常 · 第 " + std::to_string(i / 15 + 1) + " 期" +
                              (i % 7 == 0 ? ",这一期有点长,标题也写得很长很长" : "");
    // 20, 40 or 60 s of media, the part as long as its media.
    const int seconds = 20 * (1 + i % 3);
    const std::string vid = addVideo(p, ups[static_cast<size_t>(i % 8)], title, {seconds * 1000});
    Video& v = model(p).videos.at(vid);
    // addVideo gives each part 20 s of media whatever its stated length, so longer parts need
    // their clips replaced.
    v.parts[0].clips = heights(Format::webm, seconds);
    v.zone = zone;
    v.zoneName = zoneName;
    v.tags = {zoneName, "日常"};
    v.views = int64_t(rng() % 3000000);
    v.shares = int64_t(rng() % 500);
    v.publishedAt = fake::stamp(-static_cast<int>(rng() % (60 * 24 * 60)));
    // Videos 1, 7, 13 and so on name a shop, taken in turn from the first four at most. Of these,
    // 1, 13, 25 and so on are collaborations, so both kinds appear.
    if (!shopIds.empty() && i % 6 == 1) {
      v.shopId = shopIds[static_cast<size_t>(i / 6) % std::min<size_t>(shopIds.size(), 4)];
      v.collab = i % 12 == 1;
    }
    // This hits the videos 39, 79 and 119.
    v.invalid = i % 40 == 39;
  }
}

// A seeded video renamed to a fixed id.
Video& renamed(fake::FakePlatform& p, const std::string& vid, const std::string& to) {
  // Takes the record out under the old id and stores it under the new one, changing its own vid
  // field along with it. The id must exist, and references to the old record end here. Rows
  // elsewhere that name the old id are not followed, so a video is renamed right after it is made.
  Video v = model(p).videos.extract(vid).mapped();
  v.vid = to;
  return model(p).videos[to] = std::move(v);
}

// The odd media, one part each (kFormatsVid).
void seedFormats(fake::FakePlatform& p, int64_t up) {
  struct Kind {
    const char* title;
    std::vector<Clip> clips;
    int64_t ms;
    const char* status;
  };
  const Kind kinds[] = {
      {"H.264 / MP4", heights(Format::mp4, 20), 20000, "ready"},
      {"HLS", {{Format::hls, 360, 20}}, 20000, "ready"},
      {"DASH", {{Format::dash, 360, 20}}, 20000, "ready"},
      {"转码中", {}, 30000, "processing"},
      {"404", {{Format::missing, 360, 20}}, 20000, "ready"},
      {"截断的文件", {{Format::truncated, 360, 10}}, 10000, "ready"},
  };
  // Made with one part per kind and lengths of 0, which the loop fills in from the table. A kind
  // added to the table gets its part without further changes.
  Video& v = renamed(p, addVideo(p, up, "播放格式测试", std::vector<int64_t>(std::size(kinds), 0)), kFormatsVid);
  v.description = "每一 P 一种媒体:H.264、HLS、DASH、转码中、404、截断。";
  v.tags = {"测试"};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    Part& part = v.parts[i];
    part.title = kinds[i].title;
    part.clips = kinds[i].clips;
    part.durationMs = kinds[i].ms;
    part.status = kinds[i].status;
  }
}

// The demo video: a 1-minute first part and a 7-minute second one (at 360 only) holding
// 20,000 danmaku of every mode, colour and size, some of them the demo user's.
void seed(fake::FakePlatform& p) {
  // The demo user is looked up next, so the accounts must be there first.
  p.seedFirst("auth");
  const int64_t me = area_auth::demoUser(p);
  const int64_t up = p.addUser({0, "13900000088", "弹幕研究所", "customer"}).id;
  {
    Video& v = renamed(p, addVideo(p, up, "七分钟弹幕实验", {60000, 420000}), kDemoVid);
    v.description = "两万条弹幕,三种位置,各种颜色和字号。";
    v.tags = {"弹幕", "实验"};
    v.views = 123456;
    v.parts[0].clips = heights(Format::webm, 60);
    v.parts[1].clips = {{Format::webm, 360, 420, 10}};
  }
  // A fixed seed again, so the same danmaku come with every run.
  std::mt19937 rng(20260101);
  const int64_t colors[] = {0xFFFFFF, 0xFE0302, 0xFFFF00, 0x00CD00, 0x4266BE, 0xCC0273, 0x89D5FF};
  // The repeated entries set the shares: about three in five get mode 1, and one in five each of
  // the others.
  const int64_t modes[] = {1, 1, 1, 5, 4};
  // Drawn as plain records and sorted by time before they become JSON: sorting 20,000
  // JSON objects by a looked-up key is slow under the sanitizers.
  struct Drawn {
    int i = 0;
    int64_t sender = 0, timeMs = 0, mode = 0, color = 0, size = 0;
  };
  std::vector<Drawn> drawn;
  drawn.reserve(20000);
  for (int i = 0; i < 20000; ++i) {
    // Every 97th danmaku is the demo user's, 207 of the 20,000. The rest come from sender ids
    // 100,000 to 102,999, which are just numbers here, without user records.
    Drawn d{.i = i, .sender = i % 97 == 0 ? me : 100000 + static_cast<int64_t>(rng() % 3000)};
    d.timeMs = static_cast<int64_t>(rng() % 420000);
    d.mode = modes[rng() % 5];
    d.color = colors[rng() % 7];
    d.size = rng() % 4 == 0 ? 18 : 25;
    drawn.push_back(d);
  }
  // The stored list must be in order of time, because addDanmaku looks for its place by binary
  // search.
  std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.timeMs < b.timeMs; });
  auto& list = model(p).videos.at(kDemoVid).parts[1].danmaku;
  list.reserve(drawn.size());
  for (const Drawn& d : drawn) {
    json& row = list.emplace_back(json::object());
    // The id and the text follow the order of drawing and not the time, so neighbours in the list
    // have unrelated numbers.
    row["id"] = 500000 + d.i;
    row["time_ms"] = d.timeMs;
    row["mode"] = d.mode;
    row["color"] = d.color;
    row["size"] = d.size;
    row["text"] = "弹幕 " + std::to_string(d.i + 1);
    // Hashed the same way as in addDanmaku, so a danmaku that the demo user sends later carries
    // the same user_hash as the seeded ones.
    row["user_hash"] = userHash(d.sender, kDemoVid);
    row["user_id"] = d.sender;
  }
  // The demo user stopped 12 s into the first part: the page resumes there.
  model(p).history[me].push_back({{"vid", kDemoVid}, {"part_idx", 0}, {"position_ms", 12000},
                                  {"duration_ms", 60000}, {"watched_at", fake::stamp(-1)}});
  model(p).videos.at(addVideo(p, up, "弹幕入门", {40000})).parts[0].clips = heights(Format::webm, 40);
  seedFormats(p, up);
  seedFeeds(p, me);
}

}  // namespace

// The media that addVideo gives to a part: 20 s at three heights, whatever length the part itself
// claims.
std::vector<Clip> defaultClips() { return heights(Format::webm, 20); }

// Lists the different clips that the videos point to. Those of the demo video are added first and
// so lead the list. The loop over all videos meets them again, but the comparison of all five
// fields lets a clip in just once.
std::vector<Clip> clipsInUse(fake::FakePlatform& p) {
  std::vector<Clip> out;
  const auto add = [&out](const Video& v) {
    for (const Part& part : v.parts)
      for (const Clip& c : part.clips)
        if (std::none_of(out.begin(), out.end(), [&](const Clip& o) {
              return o.format == c.format && o.height == c.height && o.seconds == c.seconds && o.fps == c.fps &&
                     o.portrait == c.portrait;
            }))
          out.push_back(c);
  };
  const auto& videos = model(p).videos;
  if (auto demo = videos.find(kDemoVid); demo != videos.end()) add(demo->second);
  for (const auto& [vid, v] : videos) add(v);
  return out;
}

std::string coverPath(const std::string& vid) { return "/media/v1/covers/" + vid + ".png"; }

// Used by the coin and triple routes and by "coin_max" in the reply, so the limit shown is the one
// enforced.
int64_t coinMaxOf(const Video& v) { return v.copyright == "repost" ? 1 : 2; }

// Accepts what vidOf produces: "sv" and ten characters of the alphabet. It looks at the form alone
// and not at whether the video exists.
bool isVideoId(const std::string& text) {
  if (text.size() != 12 || text.rfind("sv", 0) != 0) return false;
  // strchr also finds the terminator at the end of the alphabet, so a zero character would pass
  // without the test in front.
  return std::all_of(text.begin() + 2, text.end(), [](char c) { return c != '\0' && std::strchr(kBase58, c) != nullptr; });
}

// Adds a video with one part for each duration, named P1, P2 and so on, and returns its id.
// Callers that want other media, tags or counts change the stored record afterwards.
std::string addVideo(fake::FakePlatform& p, int64_t owner, const std::string& title,
                     const std::vector<int64_t>& partDurationsMs) {
  Video v;
  v.vid = vidOf(p.nextId());
  v.ownerId = owner;
  v.title = title;
  // Counted before the video itself is stored, so the first one gets 1. A number above 0 is what
  // makes coverNumber use it.
  v.serial = static_cast<int64_t>(model(p).videos.size()) + 1;
  v.publishedAt = fake::stamp(-90);
  for (size_t i = 0; i < partDurationsMs.size(); ++i)
    v.parts.push_back(Part{p.nextId(), partDurationsMs[i], std::string("P").append(std::to_string(i + 1)), 1280, 720, {}, defaultClips(), "ready"});
  // Copied before the record is moved into the map, as the move leaves the id in v unspecified.
  const std::string vid = v.vid;
  model(p).videos[vid] = std::move(v);
  return vid;
}

// Searches the parts of all videos, since a part's id doesn't tell which video it belongs to. The
// 404 goes out as the route's answer when the id is unknown.
Part& partById(fake::FakePlatform& p, int64_t partId) {
  for (auto& [vid, v] : model(p).videos)
    for (Part& part : v.parts)
      if (part.id == partId) return part;
  throw HttpError(404, "分P不存在");
}

Video& videoOfPart(fake::FakePlatform& p, int64_t partId) {
  for (auto& [vid, v] : model(p).videos)
    for (const Part& part : v.parts)
      if (part.id == partId) return v;
  throw HttpError(404, "分P不存在");
}

// Stores a danmaku and returns its new id. The id, user_hash and user_id replace values of the
// same name in fields. The caller must supply time_ms, because later insertions read it from each
// stored row.
int64_t addDanmaku(fake::FakePlatform& p, int64_t partId, int64_t userId, json fields) {
  Part& part = partById(p, partId);
  const int64_t id = p.nextId();
  fields["id"] = id;
  fields["user_hash"] = userHash(userId, videoOfPart(p, partId).vid);
  fields["user_id"] = userId;
  const int64_t t = fields.value("time_ms", int64_t{0});
  // Finds the first row later than t, so the list stays in order and a danmaku with the same time
  // as others goes after them.
  auto at = std::upper_bound(part.danmaku.begin(), part.danmaku.end(), t,
                             [](int64_t time, const json& d) { return time < d["time_ms"].get<int64_t>(); });
  part.danmaku.insert(at, std::move(fields));
  return id;
}

void releaseSegments(fake::FakePlatform& p) {
  // The list is taken out before the first reply is sent, so a request held back in the meantime
  // goes into a fresh list. The switch that holds segments back isn't touched here.
  auto held = std::move(model(p).held);
  model(p).held.clear();
  for (auto& [out, reply] : held) out->send(std::move(reply));
}

// Gives a sender a name that stays the same within one video. The video's id is part of the hashed
// text, as in "7/sv1111111121", so the same person has another hash under another video.
std::string userHash(int64_t userId, const std::string& vid) {
  const std::string key = std::to_string(userId) + "/" + vid;
  // The checksum is allocated by GLib and belongs to the caller, so it is freed once its first 12
  // of 64 characters are copied.
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  std::string out(hex, 12);
  g_free(hex);
  return out;
}

json videoCard(fake::FakePlatform& p, const std::string& vid, std::optional<int64_t> viewer) {
  // Throws for an unknown id, so the caller has to know that the video exists.
  return card(p, model(p).videos.at(vid), viewer);
}

json personCard(fake::FakePlatform& p, int64_t uid, std::optional<int64_t> viewer) { return person(p, uid, viewer); }

json folderRecord(const Folder& f) { return folderJson(f); }

Folder& defaultFolderOf(fake::FakePlatform& p, int64_t uid) { return defaultFolder(p, uid); }

int64_t coinBalanceOf(fake::FakePlatform& p, int64_t uid) { return balanceOf(p, uid); }

// Looks with find, so asking creates no settings. A user who has none counts as not paused, which
// agrees with the default in installMe.
bool historyPaused(fake::FakePlatform& p, int64_t uid) {
  auto it = model(p).settings.find(uid);
  return it != model(p).settings.end() && it->second.value("history_paused", false);
}

fake::Reply cursorReply(const fake::Request& req, const std::vector<json>& rows, json extra) {
  return cursorPage(req, rows, std::move(extra));
}

}  // namespace area_video

FAKE_PLATFORM_AREA(video, area_video::install, area_video::seed);
