// The demo user's media chats for `make run`: files of several kinds (a PDF, an archive,
// a large file that trickles, a name with ":" and "/", a shell script, a desktop entry),
// generated photos of several shapes, a GIF, videos with previews and durations, albums
// of every size 2–10, every poll mode, locations, contacts, cards and link previews. The
// fixture chats' own media (ids 901–909) get real bytes too.
#include <cmath>
#include <string>

#include "area_auth.h"
#include "area_chat.h"
#include "area_start.h"
#include "area_stickers.h"
#include "fake_media.h"
#include "fake_platform.h"

namespace chat_media_seed {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// A picture of this shape: a diagonal gradient in a hue, so shapes and tiles differ.
std::string drawPicture(int w, int h, int hue) {
  std::string px;
  px.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double t = (double(x) / w + double(y) / h) / 2;
      px.push_back(static_cast<char>(std::lround(80 + 140 * t + hue % 60)));
      px.push_back(static_cast<char>(std::lround(60 + (hue * 7) % 150 * (1 - t))));
      px.push_back(static_cast<char>(std::lround(90 + (hue * 13) % 120 * t)));
    }
  return area_start::pngOf(w, h, px, false);
}
std::string picture(int w, int h, int hue) {
  return area_start::drawnOnce([](int width, int height, int hu) { return drawPicture(width, height, hu); }, w, h, hue);
}

// The smallest GIF: one red pixel.
std::string gif() {
  static const unsigned char bytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                        0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                        0x44, 0x01, 0x00, 0x3b};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A one-page PDF that says `line`.
std::string pdf(const std::string& line, size_t padTo = 0) {
  std::string body = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                     "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                     "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R>>endobj\n";
  const std::string text = "BT /F1 18 Tf 30 100 Td (" + line + ") Tj ET";
  body += "4 0 obj<</Length " + std::to_string(text.size()) + ">>stream\n" + text + "\nendstream endobj\n";
  if (body.size() < padTo) body += "%" + std::string(padTo - body.size(), '.') + "\n";
  return body + "trailer<</Root 1 0 R>>\n%%EOF\n";
}

// Every chat video's file: the kitchen camera's clip, which the fake-platform program makes
// ahead, so a first download does not wait for a clip to be made.
constexpr fake_media::Clip kVideoClip = fake_media::kCamera;

json mediaJson(int64_t id, const std::string& kind, int w, int h, int64_t size, json extra = json::object()) {
  json m = {{"id", id}, {"kind", kind}, {"w", w}, {"h", h}, {"size", size},
            {"url", "/media/v1/media/" + std::to_string(id) + "/file"}};
  for (auto& [k, v] : extra.items()) m[k] = v;
  return m;
}

class Seeder {
 public:
  Seeder(fake::FakePlatform& p, int64_t chat, int64_t from) : p_(p), chat_(chat), from_(from) {}

  int64_t serve(std::string bytes, std::string type, std::string thumb = {}, bool withLength = true) {
    const int64_t id = next_++;
    p_.model<area_chat::Model>().files[id] = {std::move(bytes), std::move(type), withLength, std::move(thumb)};
    return id;
  }
  // A video answered by a generated clip, with its preview.
  int64_t serveClip(const fake_media::Clip& clip, std::string thumb) {
    const int64_t id = next_++;
    p_.model<area_chat::Model>().files[id] = {.contentType = "video/webm", .thumb = std::move(thumb), .clip = clip};
    return id;
  }
  int64_t post(json fields) {
    return area_chat::postMessage(p_, chat_, from_, std::move(fields), false)["seq"].get<int64_t>();
  }
  // Who chose what in a public poll: each voter a member of the chat, as the server counts.
  void votes(int64_t seq, const std::vector<std::pair<int64_t, json>>& chosen) {
    auto& m = p_.model<area_chat::Model>();
    for (const auto& [user, options] : chosen) {
      m.chats[chat_].members.try_emplace(user, "member");
      m.pollVotes[{chat_, seq}][user] = options;
    }
  }
  void from(int64_t sender) { from_ = sender; }

 private:
  fake::FakePlatform& p_;
  int64_t chat_, from_;
  int64_t next_ = 7001;
};

void seedFiles(fake::FakePlatform& p, Seeder& s) {
  struct File {
    std::string name, type, bytes;
    bool withLength = true;
  };
  const std::vector<File> files = {
      {"菜单 2025.pdf", "application/pdf", pdf("Menu 2025")},
      {"照片备份.tar.gz", "application/gzip", std::string("\x1f\x8b\x08\x00", 4) + std::string(180000, '\x01')},
      {"年度报表(大文件).pdf", "application/pdf", pdf("Annual report", 3 * 1024 * 1024)},
      {"12:30 会议/纪要.txt", "text/plain; charset=utf-8", "十二点半开会。\n"},
      {"install.sh", "application/x-sh", "#!/bin/sh\necho 'this would run'\n"},
      {"店铺.desktop", "application/x-desktop", "[Desktop Entry]\nType=Application\nName=店铺\nExec=sh -c id\n"},
      {"没有长度.csv", "text/csv", "a,b\n1,2\n", false},
  };
  for (const auto& f : files) {
    const int64_t id = s.serve(f.bytes, f.type, {}, f.withLength);
    s.post({{"kind", "file"},
            {"media", json::array({mediaJson(id, "file", 0, 0, static_cast<int64_t>(f.bytes.size()), {{"name", f.name}})})}});
    // The large file trickles, so the download's progress is seen.
    if (f.bytes.size() > 1024 * 1024)
      p.fault("GET", "/media/v1/media/" + std::to_string(id) + "/file", fake::Fault::trickle(48 * 1024, 40ms));
  }
}

void seedPictures(Seeder& s) {
  // Shapes: wide, tall, square, a panorama, a very tall strip, and one without a size.
  struct Shape {
    int w, h;  // as the server reports them
    int pw, ph;  // the generated picture
  };
  int hue = 0;
  for (const Shape& sh : {Shape{4000, 3000, 400, 300}, Shape{1080, 1920, 270, 480}, Shape{800, 800, 300, 300},
                          Shape{3000, 800, 600, 160}, Shape{100, 1000, 60, 600}, Shape{0, 0, 320, 240}}) {
    const std::string png = picture(sh.pw, sh.ph, hue += 17);
    const int64_t id = s.serve(png, "image/png");
    s.post({{"kind", "photo"}, {"media", json::array({mediaJson(id, "photo", sh.w, sh.h, static_cast<int64_t>(png.size()))})}});
  }
  const int64_t g = s.serve(gif(), "image/gif", picture(240, 180, 90));
  s.post({{"kind", "gif"}, {"media", json::array({mediaJson(g, "gif", 240, 180, 43)})}});
  // The durations are the server's word (the pills show each form); the file is the one clip.
  for (auto [w, h, ms] : {std::tuple{1280, 720, 15000}, std::tuple{720, 1280, 65000}, std::tuple{1920, 1080, 3723000}}) {
    const int64_t v = s.serveClip(kVideoClip, picture(w / 8, h / 8, hue += 23));
    s.post({{"kind", "video"}, {"media", json::array({mediaJson(v, "video", w, h, 5 << 20, {{"duration_ms", ms}})})}});
  }
  // Albums of every size: photos and a video or two, one group each.
  for (int size = 2; size <= 10; ++size) {
    const std::string group = "album-" + std::to_string(size);
    for (int i = 0; i < size; ++i) {
      const bool video = i % 4 == 3;
      const int w = i % 3 == 0 ? 800 : 600, h = i % 3 == 0 ? 600 : 800;
      const std::string png = picture(w / 4, h / 4, hue += 11);
      const int64_t id = video ? s.serveClip(kVideoClip, png) : s.serve(png, "image/png");
      json fields = {{"kind", video ? "video" : "photo"}, {"grouped_id", group},
                     {"media", json::array({mediaJson(id, video ? "video" : "photo", w, h, static_cast<int64_t>(png.size()),
                                                      video ? json{{"duration_ms", 8000 + 1000 * i}} : json::object())})}};
      if (i == 0) fields["text"] = std::to_string(size) + " 张的相册";
      s.post(fields);
    }
  }
}

json poll(const std::string& question, std::vector<std::pair<std::string, int>> options, json extra) {
  json opts = json::array();
  int voters = 0;
  for (auto& [text, votes] : options) {
    opts.push_back({{"text", text}, {"votes", votes}});
    voters += votes;
  }
  json p = {{"id", question.size()}, {"question", question}, {"options", opts}, {"total_voters", voters},
            {"multiple", false}, {"quiz", false}, {"anonymous", true}, {"closed", false}, {"my_votes", json::array()}};
  for (auto& [k, v] : extra.items()) p[k] = v;
  return {{"kind", "poll"}, {"poll", p}};
}

void seedCards(fake::FakePlatform& p, Seeder& s, int64_t me) {
  std::vector<int64_t> voter;
  for (const char* name : {"小周", "阿杰", "林林", "老陈"})
    voter.push_back(p.addUser({0, "1390000007" + std::to_string(voter.size()), name, "customer"}).id);
  s.post(poll("周五去哪吃?", {{"火锅", 3}, {"烧烤", 2}, {"日料", 0}}, json::object()));
  const int64_t dishes = s.post(poll("想吃哪些菜?(多选)", {{"毛血旺", 1}, {"小炒肉", 2}, {"清蒸鱼", 0}, {"凉拌黄瓜", 1}},
                                     {{"multiple", true}, {"anonymous", false}, {"total_voters", 2}}));
  s.votes(dishes, {{voter[0], {0, 1}}, {voter[1], {1, 3}}});
  const int64_t agreed = s.post(poll("已投过的公开投票", {{"同意", 4}, {"反对", 1}}, {{"anonymous", false}, {"my_votes", {0}}}));
  s.votes(agreed, {{me, {0}}, {voter[0], {0}}, {voter[1], {0}}, {voter[2], {0}}, {voter[3], {1}}});
  s.post(poll("没人投的已截止投票", {{"甲", 0}, {"乙", 0}}, {{"closed", true}}));
  s.post(poll("截止了但我没投", {{"上午", 2}, {"下午", 5}}, {{"closed", true}}));
  const json why = {{"quiz", true}, {"correct", 1}, {"explanation", "长城在北京北边的山上,八达岭最常去。"}};
  s.post(poll("测验:八达岭长城在哪个城市?", {{"上海", 1}, {"北京", 3}, {"西安", 0}}, why));
  json wrong = why;
  wrong["my_votes"] = {0};
  s.post(poll("测验(答错了):八达岭长城在哪个城市?", {{"上海", 2}, {"北京", 3}, {"西安", 0}}, wrong));
  json right = why;
  right["my_votes"] = {1};
  s.post(poll("测验(答对了):八达岭长城在哪个城市?", {{"上海", 1}, {"北京", 4}, {"西安", 0}}, right));

  s.post({{"kind", "location"}, {"location", {{"lat", 39.9087}, {"lng", 116.3975}, {"title", "天安门广场"}, {"address", "北京市东城区东长安街"}}}});
  s.post({{"kind", "location"}, {"location", {{"lat", 30.2741}, {"lng", 120.1551}, {"title", ""}, {"address", ""}}}});
  s.post({{"kind", "contact"}, {"contact", {{"user_id", 3}, {"name", "小博"}, {"username", "bob"}}}});
  s.post({{"kind", "contact"}, {"contact", {{"user_id", 0}, {"name", "没有账号的朋友"}}}});
  s.post({{"kind", "dice"}, {"dice", {{"emoji", "🎯"}, {"value", 6}}}});
  for (auto [type, title, subtitle] :
       {std::tuple{"track", "夜曲", "周杰伦"}, std::tuple{"release", "十一月的萧邦", "专辑 · 2005"},
        std::tuple{"playlist", "做饭听的歌", "32 首"}, std::tuple{"artist", "陈奕迅", "歌手"},
        std::tuple{"post", "这家面馆值得排队", "论坛 · 美食"}, std::tuple{"video", "十分钟学会红烧肉", "视频 · 3:12"},
        std::tuple{"coupon", "满 30 减 5", "未知类型"}}) {
    s.post({{"kind", "card"},
            {"card", {{"type", type}, {"title", title}, {"subtitle", subtitle}, {"cover", ""},
                      {"url", std::string("https://corvane.cn/s/") + type}}}});
  }
  s.post({{"kind", "card"}, {"card", {{"type", "post"}, {"title", "已删除的帖子"}, {"unavailable", true}, {"url", "https://corvane.cn/s/gone"}}}});
  auto link = [](int offset) {
    return json::array({{{"type", "url"}, {"offset", offset}, {"length", 25}}});
  };
  s.post({{"kind", "text"}, {"text", "看看这个 https://corvane.cn/post/2"}, {"entities", link(5)},
          {"preview", {{"site", "Corvane"}, {"title", "带图的链接预览"}, {"description", "有图片的一条预览。"},
                       {"url", "https://corvane.cn/post/2"}, {"image", "https://corvane.cn/static/preview.png"}}}});
  s.post({{"kind", "text"}, {"text", "还有 https://corvane.cn/post/3"}, {"entities", link(3)},
          {"preview", {{"title", "只有标题的预览"}, {"url", "https://corvane.cn/post/3"}, {"image", "/static/relative.png"}}}});
}

// Real bytes for the fixture chats' media, which otherwise answer a short text.
void seedFixtureFiles(fake::FakePlatform& p) {
  auto& files = p.model<area_chat::Model>().files;
  files[901] = {area_stickers::stickerPng(512, 30), "image/png"};  // 博's sticker
  files[903] = {picture(400, 300, 5), "image/png"};
  files[904] = {picture(300, 400, 25), "image/png"};
  files[905] = {picture(400, 300, 45), "image/png"};
  files[906] = {picture(400, 300, 65), "image/png"};
  files[907] = {.contentType = "video/webm", .thumb = picture(320, 180, 85), .clip = kVideoClip};
  files[909] = {pdf("Menu", 2411724 - 200), "application/pdf"};
}

void seed(fake::FakePlatform& p) {
  p.seedFirst("chat_fixtures");
  const int64_t me = area_auth::demoUser(p);
  const fake::User* annUser = p.userByPhone("13900000002");  // the fixtures' 安
  if (annUser == nullptr) return;
  const int64_t ann = annUser->id;
  const int64_t chat = area_chat::createChat(p, "group", "媒体样张", {ann, me});
  Seeder s(p, chat, ann);
  seedFiles(p, s);
  seedPictures(s);
  seedCards(p, s, me);
  seedFixtureFiles(p);
}

}  // namespace
}  // namespace chat_media_seed

FAKE_PLATFORM_AREA(chat_media_seed, [](fake::FakePlatform&) {}, chat_media_seed::seed);
