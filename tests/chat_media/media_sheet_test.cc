// Every media kind as message rows with real views, light and dark, their media signed
// and served by the fake platform, into build/screens/media-*.png.
#include <gtkmm.h>

#include "app/chat/ui/bubble.h"
#include "app/chat/ui/media_views.h"
#include "app/chat/ui/message_row.h"
#include "app/chat/ui/row_rules.h"
#include "area_start.h"
#include "chat_fixture.h"
#include "runtime/text_scale.h"
#include "runtime/theme_css.h"
#include "shared/kit/kv_style.h"
#include "support/window.h"

namespace chat_test {
namespace {

using namespace std::chrono_literals;

// A picture of w × h in a diagonal gradient of `hue`.
std::string picture(int w, int h, int hue) {
  // Three bytes a pixel, red, green, blue, row after row from the top: `w * h * 3` in all.
  std::string px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Runs from 0 at the top left to just under 1 at the bottom right.
      const double t = (double(x) / w + double(y) / h) / 2;
      // The factors keep every channel within a byte. With hue 140, green falls from 210 towards
      // 30, as 980 % 200 is 180, and blue rises from 90 towards 110, as 1820 % 120 is 20.
      px += {char(60 + 150 * t), char((hue * 7) % 200 * (1 - t) + 30), char(90 + (hue * 13) % 120 * t)};
    }
  return area_start::pngOf(w, h, px, false);
}

class MediaSheet : public ChatTest {
 protected:
  // Animations go off and the theme goes in before a test builds its first row, so screenshots do
  // not catch a transition halfway.
  MediaSheet() {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    kv_style::installTheme();
    // Serves the cover and the link image of the cards sheet, which point at this path on the fake
    // origin.
    fp.route("GET", "/static/preview.png", [](fake::Request&) {
      return fake::Reply::text(200, picture(480, 240, 140), "image/png");
    });
  }
  // The forced theme outlives the fixture, so a test ending in dark must not hand it to the next.
  ~MediaSheet() override { theme_css::force(false); }

  json media(int64_t id, const std::string& kind, int w, int h, json extra = json::object()) {
    // The address carries no signature, so a row has to get it signed before it can load. Fields
    // in `extra` win over these, such as a real `size` over the 0.
    json m = {{"id", id}, {"kind", kind}, {"w", w}, {"h", h}, {"size", 0}, {"url", "/media/v1/media/" + std::to_string(id) + "/file"}};
    for (auto& [k, v] : extra.items()) m[k] = v;
    return m;
  }
  // A picture served under `id`, or a video's preview.
  json photo(int64_t id, int w, int h, const std::string& kind = "photo", json extra = json::object()) {
    // The picture is drawn at a tenth of the stated size, 400 × 300 for 4000 × 3000, while the
    // message keeps the full numbers the layout works from. The id serves as hue, so pictures can
    // be told apart.
    const std::string png = picture(w / 10, h / 10, int(id));
    // Photos and stickers get the picture as the file itself. Other kinds, gif included, get it
    // only as a preview, with no playable content behind it.
    if (kind == "photo" || kind == "sticker") server().files[id] = {png, "image/png"};
    else server().files[id] = {.contentType = "video/webm", .thumb = png};
    return media(id, kind, w, h, std::move(extra));
  }
  // Fills in what a message needs around the given fields. The chat id matches the chat in
  // `sheet`, and `seq` rises with each call, so no two messages of a test share one.
  chat::MessagePtr message(json fields, int64_t from = 2) {
    fields["chat_id"] = 1;
    fields["seq"] = ++seq_;
    fields["sender"] = {{"id", from}, {"name", from == me.id ? "我" : "安"}};
    fields["created_at"] = "2026-03-10T02:05:00Z";
    if (!fields.contains("kind")) fields["kind"] = "text";
    return chat::ChatMessage::parse(fields);
  }
  // Rows of the messages (an album is a list of several) in a column at `width`.
  Gtk::Box* sheet(const std::vector<chat::Album>& rows, int width) {
    auto chat = chat::ChatInfo::parse({{"id", 1}, {"type", "group"}, {"title", "媒体样张"}});
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    for (const chat::Album& r : rows) {
      // `MessageRow` takes the album separately: a list of one passes an empty album and is drawn
      // from its single message.
      const chat::Album album = r.size() > 1 ? r : chat::Album{};
      auto* row = Gtk::make_managed<chat::MessageRow>(r.front(), chat, me.id, chat::BubbleActions{}, album,
                                                       chat::RunPos::single, false, false, false);
      // The same width the bubble limit is later computed from; a different one here would make
      // that check meaningless.
      row->setWindowWidth(width);
      col->pack_start(*row, Gtk::PACK_SHRINK);
    }
    return col;
  }
  Gtk::Box& show(Gtk::Widget& content) {
    // The page needs the theme's root and background classes itself, as the screenshot is taken of
    // this widget and not of the window.
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->get_style_context()->add_class("kv-root");
    page->get_style_context()->add_class("kv-bg-page");
    content.set_valign(Gtk::ALIGN_START);
    page->pack_start(content, true, true);
    page->show_all();
    detach(window.nav.push(page));
    test_window::settle();
    return *page;
  }

  // Raised before use, so the first message has `seq` 1.
  int64_t seq_ = 0;
  test_window::Window window{720, 1000};
};

TEST_F(MediaSheet, EveryKindLightAndDark) {
  startChat();
  std::vector<chat::Album> album;
  chat::Album five;
  // One album of five through the shared `grouped_id`, with media 720 to 724; the fourth is a
  // video, to show both kinds side by side.
  for (int i = 0; i < 5; ++i)
    five.push_back(message({{"kind", i == 3 ? "video" : "photo"}, {"grouped_id", "g5"},
                            {"media", {photo(720 + i, 800, 600, i == 3 ? "video" : "photo", {{"duration_ms", 9000}})}}}));
  // Only 760 has a file behind it; 761 and 762 exist just as name and size in their messages.
  server().files[760] = {"%PDF-1.4 menu", "application/pdf"};
  // An entry is a sheet, and each list inside it one row; `five` is the one row with several
  // messages. The quiz has the viewer on 0 while 1 is right, so it shows a wrong answer.
  const std::map<std::string, std::vector<chat::Album>> sheets = {
      {"photos",
       {{message({{"kind", "photo"}, {"media", {photo(701, 4000, 3000)}}})},
        {message({{"kind", "photo"}, {"text", "竖的"}, {"media", {photo(702, 1080, 1920)}}})},
        {message({{"kind", "video"}, {"media", {photo(703, 1280, 720, "video", {{"duration_ms", 65000}})}}})},
        {message({{"kind", "gif"}, {"media", {photo(704, 480, 360, "gif")}}})},
        five}},
      {"files",
       {{message({{"kind", "file"}, {"media", {media(760, "file", 0, 0, {{"name", "菜单 2025.pdf"}, {"size", 2411724}})}}})},
        {message({{"kind", "file"}, {"media", {media(761, "file", 0, 0, {{"name", "照片备份.tar.gz"}, {"size", 180004}})}}})},
        {message({{"kind", "file"}, {"media", {media(762, "file", 0, 0, {{"name", "install.sh"}, {"size", 40}})}}})},
        {message({{"kind", "sticker"}, {"media", {photo(763, 512, 512, "sticker")}}})}}},
      {"polls",
       {{message({{"kind", "poll"},
                  {"poll", {{"question", "周五去哪吃?"}, {"options", {{{"text", "火锅"}, {"votes", 3}}, {{"text", "烧烤"}, {"votes", 2}}}},
                            {"total_voters", 5}, {"anonymous", true}}}})},
        {message({{"kind", "poll"},
                  {"poll", {{"question", "想吃哪些菜?"}, {"options", {{{"text", "毛血旺"}}, {{"text", "小炒肉"}}, {{"text", "清蒸鱼"}}}},
                            {"multiple", true}, {"anonymous", false}, {"total_voters", 2}}}})},
        {message({{"kind", "poll"},
                  {"poll", {{"question", "测验:八达岭长城在哪个城市?"},
                            {"options", {{{"text", "上海"}, {"votes", 2}}, {{"text", "北京"}, {"votes", 3}}, {{"text", "西安"}}}},
                            {"total_voters", 5}, {"quiz", true}, {"correct", 1}, {"my_votes", {0}}, {"anonymous", false},
                            {"explanation", "长城在北京北边的山上,八达岭最常去。"}}}})}}},
      {"cards",
       {{message({{"kind", "location"},
                  {"location", {{"lat", 39.9087}, {"lng", 116.3975}, {"title", "天安门广场"}, {"address", "北京市东城区东长安街"}}}})},
        {message({{"kind", "contact"}, {"contact", {{"user_id", 3}, {"name", "小博"}, {"username", "bob"}}}})},
        {message({{"kind", "card"}, {"card", {{"type", "track"}, {"title", "夜曲"}, {"subtitle", "周杰伦"}, {"cover", fp.origin() + "/static/preview.png"},
                                               {"url", "https://corvane.cn/s/track"}}}})},
        {message({{"kind", "card"}, {"card", {{"type", "post"}, {"title", "已删除的帖子"}, {"unavailable", true}}}})},
        {message({{"kind", "text"}, {"text", "看看这个 https://corvane.cn/post/2"},
                  {"preview", {{"site", "Corvane"}, {"title", "带图的链接预览"}, {"description", "有图片的一条预览。"},
                               {"url", "https://corvane.cn/post/2"}, {"image", fp.origin() + "/static/preview.png"}}}})},
        {message({{"kind", "dice"}, {"dice", {{"emoji", "🎯"}, {"value", 6}}}})}}},
  };
  const int width = 720;
  for (bool dark : {false, true}) {
    // Theme and text scale are set before the rows are built, and the scale is pinned to 1.0
    // because it would change the widths measured below.
    theme_css::force(dark);
    text_scale::factor().set(1.0);
    for (const auto& [name, rows] : sheets) {
      auto* col = sheet(rows, width);
      auto& page = show(*col);
      // The store signs what the rows asked for in one batch; the pictures load.
      advance(200ms, 40ms);
      // The condition is never true, so this simply keeps the loop turning for the full 600 ms
      // while pictures arrive.
      until([] { return false; }, 600ms);
      test_window::settle();
      test_window::screenshot(page, "media-" + name + "-" + (dark ? "dark" : "light"));
      for (auto* child : col->get_children()) {
        auto* r = dynamic_cast<chat::MessageRow*>(child);
        // A row may come without a bubble, and then there is no width to check.
        if (r == nullptr || r->bubble() == nullptr) continue;
        EXPECT_LE(r->bubble()->get_allocated_width(), int(row_rules::bubbleMaxWidth(width)) + 6) << name;
      }
      // Comes after the last use of `col` and `page`, which belong to the window's stack; the next
      // sheet then starts from a clean one.
      window.nav.pop();
      test_window::settle();
    }
  }
  // The rows asked for their media in the store's batches, not one request each.
  EXPECT_LE(fp.requestsTo("POST", "/media/v1/sign").size(), 8u);
}

}  // namespace
}  // namespace chat_test
