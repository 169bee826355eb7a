#include "shared_media_seed.h"

#include <cmath>
#include <string>

#include "area_auth.h"
#include "area_chat.h"
#include "area_start.h"

namespace shared_media_seed {
namespace {

using json = nlohmann::json;

// Half a second of a 440 Hz tone, 8 kHz mono 16-bit WAV.
std::string tone() {
  const int rate = 8000, n = rate / 2;
  std::string pcm;
  for (int i = 0; i < n; ++i) {
    const auto v = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440 * i / rate)));
    pcm.push_back(static_cast<char>(v & 0xff));
    pcm.push_back(static_cast<char>((v >> 8) & 0xff));
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const auto size = static_cast<uint32_t>(pcm.size());
  return "RIFF" + u32(36 + size) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) +
         "data" + u32(size) + pcm;
}

// A large picture made quickly: a gradient across, a grid line every 200 px, so a zoom
// and a pan show; rows repeat, which keeps the seed fast.
std::string drawGrid(int w, int h) {
  std::string plain, line;
  for (int x = 0; x < w; ++x) {
    const double t = 0.35 + 0.65 * double(x) / w;
    const bool grid = x % 200 < 3;
    for (double c : {0.95 * t, 0.55 * t, 0.25 * t}) {
      plain.push_back(static_cast<char>(grid ? 235 : std::lround(255 * c)));
      line.push_back(static_cast<char>(235));
    }
  }
  std::string px;
  px.reserve(plain.size() * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) px += y % 200 < 3 ? line : plain;
  return area_start::pngOf(w, h, px, false);
}

std::string gridPicture(int w, int h) {
  return area_start::drawnOnce([](int width, int height) { return drawGrid(width, height); }, w, h);
}

json media(int64_t id, const std::string& kind, int w, int h, int64_t size, json extra = json::object()) {
  json m = {{"id", id}, {"kind", kind}, {"w", w}, {"h", h}, {"size", size},
            {"url", "/media/v1/media/" + std::to_string(id) + "/file"}};
  for (auto& [k, v] : extra.items()) m[k] = v;
  return m;
}

json entity(const std::string& type, int offset, int length, const std::string& url = "") {
  json e = {{"type", type}, {"offset", offset}, {"length", length}};
  if (!url.empty()) e["url"] = url;
  return e;
}

// The link messages: the special cases first, then plain addresses.
json linkMessage(int n) {
  switch (n) {
    case 0:  // "资料" linked, then a plain address: the text link comes first
      return {{"kind", "text"}, {"text", "资料 在这里,备用 corvane.cn/docs"},
              {"entities", {entity("text_link", 0, 2, "https://corvane.cn/guide"), entity("url", 10, 15)}}};
    case 1:  // a text link whose scheme is not http(s) though it starts with "http"
      return {{"kind", "text"}, {"text", "奇怪的链接"}, {"entities", {entity("text_link", 0, 5, "httpx://corvane.cn/odd")}}};
    case 2:  // an astral emoji (two UTF-16 units) before the address
      return {{"kind", "text"}, {"text", "😀 看 corvane.cn/smile"}, {"entities", {entity("url", 5, 16)}}};
    case 3:  // a url range that runs past the text: no address, the text is the title
      return {{"kind", "text"}, {"text", "坏的范围 x"}, {"entities", {entity("url", 5, 40)}}};
    default: {
      const std::string addr = "https://corvane.cn/post/" + std::to_string(n);
      return {{"kind", "text"}, {"text", "链接 " + addr}, {"entities", {entity("url", 3, static_cast<int>(addr.size()))}}};
    }
  }
}

std::string drawPicture(int w, int h, int hue) {
  std::string px;
  px.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  const area_start::Rgb c = area_start::hueRgb(((hue % 360) + 360) % 360);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double t = 0.45 + 0.55 * (double(x) / w + double(y) / h) / 2;
      px.push_back(static_cast<char>(std::lround(255 * c.r * t)));
      px.push_back(static_cast<char>(std::lround(255 * c.g * t)));
      px.push_back(static_cast<char>(std::lround(255 * c.b * t)));
    }
  return area_start::pngOf(w, h, px, false);
}

}  // namespace

std::string picture(int w, int h, int hue) {
  return area_start::drawnOnce([](int width, int height, int hu) { return drawPicture(width, height, hu); }, w, h, hue);
}

void fill(fake::FakePlatform& p, int64_t chat, int64_t a, int64_t b, int count, int64_t firstMediaId) {
  auto& files = p.model<area_chat::Model>().files;
  int64_t next = firstMediaId;
  const std::string wav = tone();
  int photos = 0, links = 0, docs = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t from = i % 2 == 0 ? a : b;
    json fields;
    switch (i % 4) {
      case 0: {
        const int64_t id = next++;
        ++photos;
        if (photos % 10 == 0) {
          files[id] = {"video-bytes", "video/mp4", true, picture(160, 90, i * 7)};
          fields = {{"kind", "video"}, {"media", {media(id, "video", 1280, 720, 5 << 20, {{"duration_ms", 12000}})}}};
        } else if (photos % 15 == 0) {
          files[id] = {picture(120, 90, i * 7), "image/png"};
          fields = {{"kind", "gif"}, {"media", {media(id, "gif", 240, 180, 4096)}}};
        } else {
          const std::string png = picture(160, 120, i * 7);
          files[id] = {png, "image/png"};
          fields = {{"kind", "photo"}, {"media", {media(id, "photo", 800, 600, static_cast<int64_t>(png.size()))}}};
          if (photos % 7 == 0) fields["text"] = "第 " + std::to_string(photos) + " 张照片";
        }
        break;
      }
      case 1: {
        const int64_t id = next++;
        const std::string body = "第 " + std::to_string(++docs) + " 份文件\n";
        files[id] = {body, "text/plain; charset=utf-8"};
        fields = {{"kind", "file"},
                  {"media", {media(id, "file", 0, 0, static_cast<int64_t>(body.size()),
                                   {{"name", "文件 " + std::to_string(docs) + ".txt"}})}}};
        break;
      }
      case 2:
        fields = linkMessage(links++);
        break;
      default: {
        const int64_t id = next++;
        files[id] = {wav, "audio/wav"};
        fields = {{"kind", "voice"},
                  {"media", {media(id, "voice", 0, 0, static_cast<int64_t>(wav.size()),
                                   {{"duration_ms", 500}, {"waveform", {3, 8, 14, 20, 12, 6, 9, 17, 11, 4}}})}}};
      }
    }
    area_chat::postMessage(p, chat, from, fields, false);
  }
}

namespace {

void seed(fake::FakePlatform& p) {
  p.seedFirst("chat_fixtures");
  const int64_t me = area_auth::demoUser(p);
  const fake::User* ann = p.userByPhone("13900000002");
  if (ann == nullptr) return;
  auto& chats = p.model<area_chat::Model>().chats;
  const int64_t chat = area_chat::createChat(p, "group", "共享媒体 200 条", {ann->id, me});
  fill(p, chat, ann->id, me, 199);
  // One large photo, the newest: a 4000 × 3000 picture to page to and zoom.
  auto& files = p.model<area_chat::Model>().files;
  const int64_t big = 8999;
  const std::string png = gridPicture(4000, 3000);
  files[big] = {png, "image/png"};
  area_chat::postMessage(p, chat, ann->id,
                         {{"kind", "photo"}, {"text", "4000 × 3000 的大图"},
                          {"media", {media(big, "photo", 4000, 3000, static_cast<int64_t>(png.size()))}}},
                         false);
  // A month old, so the chat list's order of the other seeded chats stays as it was.
  int minute = -30 * 24 * 60;
  for (auto& [seq, msg] : chats[chat].messages) msg["created_at"] = fake::stamp(minute++);
  // Photos in the protected chat: seen in the viewer, never saved. At the time of its last
  // message, which keeps its place in the list.
  for (auto& [id, c] : chats) {
    if (c.title != "内部对账群" || c.messages.empty()) continue;
    const json at = c.messages.rbegin()->second["created_at"];
    for (int i = 0; i < 3; ++i) {
      const int64_t mid = 8990 + i;
      files[mid] = {picture(400, 300, 120 + 40 * i), "image/png"};
      json m = area_chat::postMessage(p, id, ann->id, {{"kind", "photo"}, {"media", {media(mid, "photo", 400, 300, 4096)}}},
                                      false);
      c.messages[m["seq"].get<int64_t>()]["created_at"] = at;
    }
  }
}

}  // namespace
}  // namespace shared_media_seed

FAKE_PLATFORM_AREA(shared_media_seed, [](fake::FakePlatform&) {}, shared_media_seed::seed);
