// The artist studio: releases grouped by review status and their lines (a table); the
// studio page's three states, the open form's checks and submit, the body's cards and
// failures, and the edit page's pictures and save, over the fake platform in a window.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <kvembed/channel.h>

#include "app/music/studio/artist_forms.h"
#include "app/music/studio/studio_page.h"
#include "app/music/studio/studio_state.h"
#include "area_music.h"
#include "area_music_studio.h"
#include "area_uploads.h"
#include "runtime/channel.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_text_area.h"
#include "shared/start/permission_helper.h"
#include "support/file_selector.h"
#include "support/page_test.h"
#include "support/pointer.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

music::MRelease release(std::string title, std::string status, std::string code = "", std::string note = "") {
  music::MRelease r;
  r.rid = "mr" + title;
  r.title = std::move(title);
  r.status = std::move(status);
  r.rejectCode = std::move(code);
  r.rejectNote = std::move(note);
  return r;
}

TEST(StudioState, GroupsLinesAndGenreOrder) {
  // Server order: published first; the table puts drafts before it, unknown last unlabelled.
  const auto groups = music::groupReleases(
      {release("A", "published"), release("B", "draft"), release("C", "archived"), release("D", "published")});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].label, "草稿");
  EXPECT_EQ(groups[1].label, "已发布");
  ASSERT_EQ(groups[1].releases.size(), 2u);
  EXPECT_EQ(groups[1].releases[0].title, "A");
  EXPECT_EQ(groups[1].releases[1].title, "D");
  EXPECT_EQ(groups[2].label, "");
  EXPECT_EQ(groups[2].releases[0].title, "C");
  EXPECT_TRUE(music::groupReleases({}).empty());

  struct Row {
    music::MRelease r;
    std::optional<std::string> want;
  };
  const Row rows[] = {
      {release("x", "rejected", "R1", "封面不清楚"), "R1 封面不清楚"},
      {release("x", "rejected", "", "封面不清楚"), "封面不清楚"},
      {release("x", "removed", "C1", ""), "C1"},
      {release("x", "rejected"), std::nullopt},
      {release("x", "draft", "R1", "旧的理由"), std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(music::rejectLine(row.r), row.want) << row.r.status << row.r.rejectCode;
  music::MRelease ep = release("x", "draft");
  ep.kind = "ep";
  ep.trackCount = 4;
  EXPECT_EQ(music::releaseRowSubtitle(ep), "EP · 4 首");

  std::vector<std::string> keys;
  for (const char* k : {"A", "B", "C", "B"}) music::toggleKey(keys, k);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "C"}));
}

class StudioPageTest : public PageWindowTest {
 protected:
  StudioPageTest() : PageWindowTest(900, 900) {
    prefs::instance().setBool(permission_helper::prefKey(AppPermissionKind::photos), true);
    channel::setMessenger(&plugins);
    GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 900, 600);
    gdk_pixbuf_fill(pix, 0x2b82d9ff);
    photo = tmp.file("face.png");
    EXPECT_TRUE(gdk_pixbuf_save(pix, photo.c_str(), "png", nullptr, nullptr));
    g_object_unref(pix);
    picker.picked = photo;
    fp.model<area_music::Model>().genres = {{"pop", "流行"}, {"rock", "摇滚"}, {"folk", "民谣"}};
  }
  ~StudioPageTest() override { channel::setMessenger(nullptr); }

  area_music_studio::Model& studio() { return fp.model<area_music_studio::Model>(); }
  area_music::Model& music() { return fp.model<area_music::Model>(); }
  // `me` becomes the artist 青柠 with a release per given status.
  std::string makeArtist(const std::vector<std::string>& statuses) {
    const std::string aid = area_music::addArtist(fp, "青柠", me.id);
    for (const auto& s : statuses) {
      area_music::Release r{area_music::makeId(fp, "mr"), "作品" + s, "single", aid, s};
      music().releases[r.rid] = r;
    }
    return aid;
  }
  music::MusicStudioPage* openStudio() {
    auto* page = open<music::MusicStudioPage>();
    until([&] { return shows("我的作品") || shows("开通音乐人") || shows("重试"); });
    test_window::settle();
    return page;
  }
  // The field pressed (so it takes the focus), its text selected and typed over.
  void fill(const std::string& cls, const std::string& text) {
    ASSERT_TRUE(press(cls));
    key(GDK_KEY_a, GDK_CONTROL_MASK);
    if (text.empty()) key(GDK_KEY_BackSpace);
    else type(text);
    test_window::settle();
  }
  Gtk::Button* button(const std::string& cls, const std::string& label = "") {
    for (Gtk::Widget* w : all(cls))
      if (auto* b = dynamic_cast<Gtk::Button*>(w); b && (label.empty() || widget_texts::shows(*b, label))) return b;
    return nullptr;
  }

  kvembed::Messenger plugins;
  TempDir tmp;
  file_selector::StandIn picker{plugins, tmp.path()};
  std::string photo;
};

TEST_F(StudioPageTest, SignedOutThenTheOpenFormThenTheBody) {
  const ApiClient::TestSession signedIn = session();
  api.testSession({});
  auto* page = open<music::MusicStudioPage>();
  EXPECT_TRUE(shows("登录后可以开通音乐人,发自己的歌"));
  EXPECT_EQ(page->maxWidth(), 720);
  shot("music_studio_signed_out");
  api.testSession(signedIn);
  ASSERT_TRUE(press("登录 / 注册"));
  ASSERT_TRUE(until([&] { return one("artist-open-form") != nullptr && shows("流行"); }));
  test_window::settle();
  EXPECT_EQ(page->maxWidth(), 1080);
  shot("music_studio_open_form");
  auto* form = dynamic_cast<music::MusicArtistOpenForm*>(one("artist-open-form"));
  ASSERT_NE(form, nullptr);
  // The bio has its limit but no counter; the name has both.
  EXPECT_TRUE(widget_texts::ofClass(*one("artist-bio"), "kv-text-area-counter").empty());

  // A name of blanks is refused before anything is sent; so is a missing declaration.
  fp.clearRequests();
  fill("artist-name", "   ");
  ASSERT_TRUE(press("artist-open-submit"));
  EXPECT_TRUE(until([&] { return shows("起个艺名吧"); }));
  fill("artist-name", " 小满 ");
  EXPECT_FALSE(shows("起个艺名吧"));
  ASSERT_TRUE(press("artist-open-submit"));
  EXPECT_TRUE(until([&] { return shows("请先确认作品是原创或已获授权"); }));
  EXPECT_TRUE(fp.requestsTo("POST", "/music/v1/studio/artist").empty());

  // A server refusal stands under 艺名 until the next keystroke there.
  ASSERT_TRUE(press("artist-declared"));
  EXPECT_TRUE(form->declared().get_active());
  fp.fault("POST", "/music/v1/studio/artist", fake::Fault::reply(422, R"({"detail":"这个艺名有人用了"})").times(1));
  ASSERT_TRUE(press("artist-open-submit"));
  EXPECT_TRUE(until([&] { return shows("这个艺名有人用了") && !form->busy(); }));
  fill("artist-name", "小满乐队");
  EXPECT_FALSE(shows("这个艺名有人用了"));

  // A, B, C minus B goes as A, C; the ring shows until the reply.
  for (const char* g : {"流行", "摇滚", "民谣", "摇滚"}) ASSERT_TRUE(press(g));
  std::shared_ptr<fake::Responder> held;
  fp.routeAsync("POST", "/music/v1/studio/artist", [&](fake::Request&, std::shared_ptr<fake::Responder> r) { held = r; });
  ASSERT_TRUE(press("artist-open-submit"));
  ASSERT_TRUE(until([&] { return held != nullptr; }));
  test_window::settle();
  EXPECT_TRUE(form->busy());
  EXPECT_NE(one("busy-ring"), nullptr);
  EXPECT_EQ(fp.requestsTo("POST", "/music/v1/studio/artist").back().jsonBody(),
            (json{{"name", "小满乐队"}, {"bio", ""}, {"genres", {"pop", "folk"}}}));
  area_music::addArtist(fp, "小满乐队", me.id);
  held->send(fake::Reply::json({{"aid", "ma1"}, {"name", "小满乐队"}}));
  ASSERT_TRUE(until([&] { return shows("我的作品"); }));
  EXPECT_TRUE(shows("小满乐队"));
  EXPECT_TRUE(shows("还没有作品。点右上角建一个,传上歌、加封面,就能提交审核。"));
  EXPECT_EQ(page->body().releases->size(), 0u);
}

TEST_F(StudioPageTest, TheBodyGroupsFiguresAndFailures) {
  const std::string aid = makeArtist({"published", "draft", "archived", "rejected", "removed", "withdrawn", "reviewing"});
  for (auto& [rid, r] : music().releases) {
    if (r.status == "rejected") studio().reviews[rid] = {"", "封面不清楚", false};
    if (r.status == "removed") studio().reviews[rid] = {"C101", "侵权投诉", true};
  }
  std::vector<std::string> tids;
  for (const char* t : {"一", "二", "三", "四", "五"}) tids.push_back(area_music::addTrack(fp, aid, t));
  studio().figures[aid] = {12345, 678, 90, 12, tids};
  auto* page = openStudio();
  // addTrack made five published singles as well.
  ASSERT_TRUE(page->body().releases.has_value());
  std::vector<std::string> labels;
  for (Gtk::Widget* w : all("studio-group-label")) labels.push_back(dynamic_cast<Gtk::Label*>(w)->get_text());
  EXPECT_EQ(labels, (std::vector<std::string>{"未通过", "草稿", "审核中", "已发布", "已下架", "被下架"}));
  // The unknown one comes after every group.
  const auto rows = all("studio-release-row");
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(widget_texts::shows(*rows.back(), "作品archived"));
  std::vector<std::string> reasons;
  for (Gtk::Widget* w : all("studio-reject-line")) reasons.push_back(dynamic_cast<Gtk::Label*>(w)->get_text());
  EXPECT_EQ(reasons, (std::vector<std::string>{"封面不清楚", "C101 侵权投诉"}));
  EXPECT_EQ(all("studio-top-track").size(), 3u);
  EXPECT_TRUE(shows("1.2万") || shows("12345"));
  EXPECT_TRUE(shows("建新作品"));
  shot("music_studio_body");

  // "改资料": the artist is fetched again when the editor closes; the lists are not.
  const size_t artistLoads = fp.requestsTo("GET", "/music/v1/studio/me").size();
  const size_t listLoads = fp.requestsTo("GET", "/music/v1/studio/releases").size();
  ASSERT_TRUE(press("studio-edit-profile"));
  ASSERT_TRUE(until([&] { return title() == "音乐人资料"; }));
  win.nav.pop();
  EXPECT_TRUE(until([&] { return fp.requestsTo("GET", "/music/v1/studio/me").size() == artistLoads + 1; }));
  test_window::settle();
  EXPECT_EQ(fp.requestsTo("GET", "/music/v1/studio/releases").size(), listLoads);
  EXPECT_TRUE(shows("我的作品"));

  // A failure after a load keeps the lists and shows nothing of itself.
  studio().statsStatus = 500;
  test_loop::await(page->body().load());
  test_window::settle();
  EXPECT_TRUE(page->body().error);
  EXPECT_TRUE(shows("我的作品"));
  EXPECT_FALSE(shows("重试"));

  // Suspended: the tag, the banner, no "建新作品"; the rows still open their editor.
  studio().statsStatus = 0;
  studio().artistStatus[aid] = "suspended";
  win.nav.pop();
  test_window::settle();
  openStudio();
  EXPECT_TRUE(shows("已停用"));
  EXPECT_NE(one("studio-suspended"), nullptr);
  EXPECT_FALSE(shows("建新作品"));
  shot("music_studio_suspended");
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(tap(all("studio-release-row").front()));
  ASSERT_TRUE(until([&] { return win.nav.depth() == depth + 1; }));
  EXPECT_EQ(title(), "作品");
  win.nav.pop();
  test_window::settle();

  // A first failure shows the retry, which loads again.
  win.nav.pop();
  test_window::settle();
  studio().releasesStatus = 500;
  auto* failing = openStudio();
  EXPECT_TRUE(until([&] { return shows("重试"); }));
  EXPECT_FALSE(failing->body().releases.has_value());
  studio().releasesStatus = 0;
  ASSERT_TRUE(press("重试"));
  EXPECT_TRUE(until([&] { return failing->body().releases.has_value(); }));
}

TEST_F(StudioPageTest, WithoutTheGenreListTheFormStillOpens) {
  fp.fault("GET", "/music/v1/genres", fake::Fault::html500().times(1));
  openStudio();
  ASSERT_TRUE(until([&] { return shows("曲风表还没拉到,开通之后在资料里也能补"); }));
  EXPECT_TRUE(all("genre-chip").empty());
  shot("music_studio_open_form_no_genres");
  fill("artist-name", "南风");
  ASSERT_TRUE(press("artist-declared"));
  ASSERT_TRUE(press("artist-open-submit"));
  EXPECT_TRUE(until([&] { return shows("我的作品"); }));
  EXPECT_EQ(fp.requestsTo("POST", "/music/v1/studio/artist").back().jsonBody()["genres"], json::array());
}

TEST_F(StudioPageTest, TheEditPageSavesAllFiveAndCountsItsUploads) {
  const std::string aid = makeArtist({});
  music().artists.at(aid).genres = {"pop", "jazz"};  // jazz: not in the list, kept
  music().artists.at(aid).bio = "你好";
  music::MArtist artist = music::MArtist::fromJson(area_music::artistJson(fp, music().artists.at(aid), me.id));
  auto* page = open<music::MusicArtistEditPage>(artist);
  ASSERT_TRUE(until([&] { return shows("流行"); }));
  EXPECT_TRUE(shows("设置主页横幅"));
  shot("music_artist_edit");

  EXPECT_TRUE(widget_texts::ofClass(*one("artist-bio"), "kv-text-area-counter").empty());

  // Emptied name: the rule's message at once, the avatar's letter from the saved name.
  fill("artist-name", "");
  EXPECT_TRUE(shows("起个艺名吧"));
  EXPECT_EQ(page->avatarName(), "青柠");
  fill("artist-name", "青柠 ");

  // A cancelled pick changes nothing.
  picker.answer = file_selector::StandIn::Answer::cancel;
  const size_t picks = picker.calls.size();
  ASSERT_TRUE(press("artist-avatar"));
  ASSERT_TRUE(until([&] { return picker.calls.size() > picks; }));
  test_window::settle();
  EXPECT_FALSE(page->busy());
  EXPECT_EQ(page->avatar(), "");

  // The mend: a banner upload in flight, then a cancelled pick: still busy until it ends.
  picker.answer = file_selector::StandIn::Answer::normal;
  std::shared_ptr<fake::Responder> held;
  fp.routeAsync("POST", "/upload", [&](fake::Request&, std::shared_ptr<fake::Responder> r) { held = r; });
  ASSERT_TRUE(press("artist-banner"));
  ASSERT_TRUE(until([&] { return held != nullptr; }));
  picker.answer = file_selector::StandIn::Answer::cancel;
  const size_t before = picker.calls.size();
  ASSERT_TRUE(press("artist-avatar"));
  ASSERT_TRUE(until([&] { return picker.calls.size() > before; }));
  test_window::settle();
  EXPECT_TRUE(page->busy());
  EXPECT_FALSE(button("artist-save")->get_sensitive());
  EXPECT_TRUE(pointer::looksInsensitive(*button("artist-save")));
  held->send(fake::Reply::json({{"url", "/static/img/banner.jpg"}}));
  ASSERT_TRUE(until([&] { return !page->busy(); }));
  test_window::settle();
  EXPECT_TRUE(button("artist-save")->get_sensitive());
  EXPECT_TRUE(shows("换一张横幅"));
  EXPECT_EQ(fp.requestsTo("POST", "/upload").size(), 1u);

  // A failed save keeps the page with the server's words under 艺名.
  fp.fault("PATCH", "/music/v1/studio/artist", fake::Fault::reply(422, R"({"detail":"艺名不能用"})").times(1));
  const size_t depth = win.nav.depth();
  ASSERT_TRUE(press("artist-save"));
  ASSERT_TRUE(until([&] { return shows("艺名不能用"); }));
  EXPECT_EQ(win.nav.depth(), depth);

  // All five fields go, name trimmed, the unknown genre kept. The reply comes while another
  // page stands above the editor: the editor closes all the same, under it.
  std::shared_ptr<fake::Responder> saving;
  fp.routeAsync("PATCH", "/music/v1/studio/artist", [&](fake::Request&, std::shared_ptr<fake::Responder> r) { saving = r; });
  ASSERT_TRUE(press("artist-save"));
  ASSERT_TRUE(until([&] { return saving != nullptr; }));
  EXPECT_EQ(fp.requestsTo("PATCH", "/music/v1/studio/artist").back().jsonBody(),
            (json{{"name", "青柠"}, {"bio", "你好"}, {"genres", {"pop", "jazz"}}, {"avatar_url", ""},
                  {"cover_url", "/static/img/banner.jpg"}}));
  detach(win.nav.push(test_window::page("别的页")));
  test_window::settle();
  saving->send(fake::Reply::json(area_music::artistJson(fp, music().artists.at(aid), me.id)));
  EXPECT_TRUE(until([&] { return !win.nav.contains(*page); }));
  EXPECT_EQ(win.nav.depth(), depth) << "the page above stays";
}

}  // namespace
