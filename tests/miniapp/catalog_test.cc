// The catalogue's queries and bodies, a mini-app's page and the report sheet.
#include "app/miniapp/catalog_state.h"
#include "app/miniapp/miniapp_pages.h"
#include "miniapp_fixture.h"
#include "runtime/clipboard.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_text_area.h"
#include "support/fill.h"
#include "support/main_loop.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace miniapp_test {
namespace {

using miniapp::CatalogState;

// Both apps go into the fake service from the constructor body, after state has been built as a
// member initialiser; the tests see them because each one loads later. The two apps differ in kind
// and category, so a kind chip and a category chip can be told apart.
class Catalog : public MiniAppTest {
 protected:
  Catalog() {
    addApp("kv0123456789abcdef", "点餐助手", "点", "app", "food");
    addApp("kv2a2b2c2d2e2f3031", "合成2048", "", "game", "tools")["curated"] = true;
  }
  std::shared_ptr<CatalogState> state = std::make_shared<CatalogState>(api);
  // Needs at least one catalogue request to have been made, since back() on an empty list is
  // undefined.
  std::string lastQuery() { return fp.requestsTo("GET", "/mini-apps/catalog").back().rawQuery; }
};

TEST_F(Catalog, ChipsAndSearchSendOnlyTheKeysGiven) {
  run(state->load());
  EXPECT_EQ(lastQuery(), "cursor=0&limit=100");
  // One choose() serves two query keys: "game" goes out as kind, "food" as category. The last row
  // follows "food", so it also shows that nullopt drops the earlier filter and isn't merely the
  // starting state.
  const std::pair<std::optional<std::string>, const char*> chips[] = {
      {"game", "kind=game&cursor=0&limit=100"},
      {"food", "category=food&cursor=0&limit=100"},
      {std::nullopt, "cursor=0&limit=100"},
  };
  // choose() loads by itself; no load() is called between it and the query check.
  for (const auto& [key, query] : chips) {
    run(state->choose(key));
    EXPECT_EQ(lastQuery(), query);
  }
  EXPECT_EQ(state->chips().size(), 5u) << "全部, 小游戏 and the reply's three categories";
  // The loop ended on nullopt, so no filter is left and the bare query is the right expectation.
  // setSearch() stores the text without loading, hence the explicit load() after it.
  state->setSearch("   ");
  run(state->load());
  EXPECT_EQ(lastQuery(), "cursor=0&limit=100") << "spaces only: no q";
}

TEST_F(Catalog, TheEmptyBodySaysWhatWasSearchedOrThatTheCategoryIsEmpty) {
  state->setSearch("  ");
  run(state->load());
  // A search of spaces counts as no search, so both apps come back. This has to hold before the
  // next step, where the same load with real text gives the empty body.
  ASSERT_EQ(state->body(), CatalogState::Body::rows);
  state->setSearch("火锅");
  run(state->load());
  EXPECT_EQ(state->body(), CatalogState::Body::empty);
  EXPECT_EQ(state->emptyText(), "没有找到「火锅」");
  // The search is cleared before the category is chosen, because the empty text depends on both:
  // with a search it quotes the words, without one it speaks of the category. No app was added
  // under "life", so the list is empty for that reason alone.
  run(state->clearSearch());
  run(state->choose("life"));
  EXPECT_EQ(state->emptyText(), "这个分类下还没有小程序");
  // A failure shows its text; the chips keep the last success's categories.
  fp.fault("GET", "/mini-apps/catalog", fake::Fault::reply(500, "{}"));
  run(state->load());
  EXPECT_EQ(state->body(), CatalogState::Body::error);
  EXPECT_EQ(state->chips().size(), 5u);
}

TEST_F(Catalog, ThePageClearsTheBoxAndReloadsOnlyWhenAsked) {
  auto* page = open<MiniAppCatalogPage>();
  ASSERT_TRUE(until([&] { return shows("点餐助手") && shows("合成2048"); }));
  shot("miniapp_catalog");
  // Taken after the first list has arrived, so the later comparison covers the typing steps and
  // not the opening load.
  const size_t loads = fp.requestsTo("GET", "/mini-apps/catalog").size();
  ASSERT_TRUE(fill::field(page->searchBox(), "火"));
  ASSERT_TRUE(until([&] { return one("miniapp-search-clear") != nullptr; }));
  // The pointer is used again after the box is emptied, so this relies on the button being hidden
  // then, not destroyed.
  Gtk::Widget* clear = one("miniapp-search-clear");
  ASSERT_TRUE(fill::field(page->searchBox(), ""));
  EXPECT_FALSE(clear->get_visible()) << "emptied by hand";
  EXPECT_EQ(fp.requestsTo("GET", "/mini-apps/catalog").size(), loads) << "typing only redraws";
  ASSERT_TRUE(fill::field(page->searchBox(), "没有的"));
  key(GDK_KEY_Return);  // the keyboard's search action
  ASSERT_TRUE(until([&] { return shows("没有找到「没有的」"); }));
  // The list was empty under the old words, so the app's name showing again means that the button
  // brought back the unfiltered list as well as emptying the box.
  ASSERT_TRUE(press("miniapp-search-clear"));
  EXPECT_TRUE(until([&] { return shows("点餐助手"); }));
  EXPECT_EQ(page->searchBox().get_text(), "");
}

class Detail : public MiniAppTest {
 protected:
  // A reference to the record inside the fake service's model. Tests edit it in place, and the
  // next load answers with the edit.
  json& app = addApp("kv0123456789abcdef", "点餐助手", "点");
  // Every call builds and loads a new state, so it reads the record as it stands at that moment. A
  // state made earlier doesn't follow later edits unless it is loaded again.
  std::shared_ptr<miniapp::DetailState> detail() {
    models::MiniAppCard card;
    card.appid = "kv0123456789abcdef";
    card.name = "点餐助手";
    auto s = std::make_shared<miniapp::DetailState>(api, card.appid, card);
    run(s->load());
    return s;
  }
};

TEST_F(Detail, SectionsInOrderWithUnknownCapabilitiesRawAndALocalReleaseDay) {
  app["capabilities"] = {"storage", "camera"};
  // 16:30 UTC on 1 October is 00:30 on 2 October in UTC+8, so the expected day differs from the
  // one in the string. A time earlier in the day would not tell the two apart.
  app["version"] = {{"version", "1.2.0"}, {"build", 7}, {"sha256", "ab"}, {"released_at", "2026-10-01T16:30:00Z"}};
  app["request_domains"] = {"api.example.com"};
  app["privacy_policy"] = "按账号隔离";
  auto s = detail();
  EXPECT_EQ(s->versionLine(), "1.2.0(build 7) · 2026-10-02 发布");  // UTC+8
  // Titles and lines are flattened into pairs so that one comparison checks the order, the wording
  // and that no section is extra or left out.
  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  for (const auto& sec : s->sections()) got.emplace_back(sec.title, sec.lines);
  // "storage" has a sentence of its own, while "camera" has none and is listed under its raw name.
  // The introduction and the collected-information line come from what addApp put in the record;
  // the test doesn't set them.
  const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
      {"介绍", {"一个示例小程序"}},
      {"版本", {"1.2.0(build 7) · 2026-10-02 发布", "SHA-256 ab"}},
      {"用到的能力", {"· 云存储(只存你在这个小程序里的数据)", "· camera"}},
      {"收集哪些信息", {"开发者声明:不收集任何信息"}},
      {"会连接的服务器", {"· api.example.com"}},
      {"隐私政策", {"按账号隔离"}},
  };
  EXPECT_EQ(got, want);
  app["version"].erase("released_at");
  EXPECT_EQ(detail()->versionLine(), "1.2.0(build 7)") << "no release time: the line ends after the parenthesis";
}

TEST_F(Detail, UnavailableAppsCannotOpenAndAnEmptyLinkCopiesNothing) {
  app["available"] = false;
  app["status"] = "offline";
  app["status_label"] = "维护中";
  EXPECT_EQ(detail()->unavailableLine(), "这个小程序暂时下架了(维护中)");
  EXPECT_FALSE(detail()->canOpen());
  // status_label still holds 维护中 here, yet the expected line leaves it out: the suspended text is
  // fixed, while the offline text puts the label in parentheses.
  app["status"] = "suspended";
  EXPECT_EQ(detail()->unavailableLine(), "这个小程序已被平台暂停");
  app["link"] = "";
  EXPECT_EQ(detail()->linkToCopy(), std::nullopt);

  // On the page: copying an empty link leaves the clipboard and shows no message.
  clipboard::setText("用户自己的");
  // The card carries no name or status, so the suspended line can show only once the page has
  // loaded the record edited above.
  models::MiniAppCard card;
  card.appid = "kv0123456789abcdef";
  auto* page = open<MiniAppDetailPage>(std::string(card.appid), card);
  ASSERT_TRUE(until([&] { return page->state().detail().has_value() && shows("这个小程序已被平台暂停"); }));
  shot("miniapp_detail_suspended");
  // Nothing to copy: the button is off, the clipboard stays and no message says otherwise.
  auto* copy = dynamic_cast<Gtk::Button*>(one("miniapp-copy-link"));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->get_sensitive());
  EXPECT_EQ(test_loop::await(clipboard::getText()), "用户自己的");
  EXPECT_EQ(snackbar(), "");
}

TEST_F(Detail, StarringSignsInThenReloadsTheButton) {
  models::MiniAppCard card;
  card.appid = "kv0123456789abcdef";
  auto* page = open<MiniAppDetailPage>(std::string(card.appid), card);
  ASSERT_TRUE(until([&] { return shows("☆ 添加到我的"); }));
  shot("miniapp_detail");
  ASSERT_TRUE(press("miniapp-star"));
  ASSERT_TRUE(until([&] { return shows("★ 已添加"); }));
  EXPECT_TRUE(model().miniAppStars[me.id].count("kv0123456789abcdef"));
  // One request from opening the page and one after the star was set.
  EXPECT_EQ(fp.requestsTo("GET", "/mini-apps/kv0123456789abcdef").size(), 2u) << "loaded again after the star";
  EXPECT_TRUE(page->state().starred());
  // With a link, 复制链接 copies it and says so.
  ASSERT_TRUE(press("miniapp-copy-link"));
  EXPECT_EQ(test_loop::await(clipboard::getText()), "https://corvane.com/m/kv0123456789abcdef");
  EXPECT_TRUE(until([&] { return snackbar() == "链接已复制"; }));
}

// The state is built on the api directly, without a page, so the first two tests check its rules
// apart from the sheet that the third one opens.
class Report : public MiniAppTest {
 protected:
  Report() { addApp("kv0123456789abcdef", "点餐助手", "点"); }
  std::shared_ptr<miniapp::ReportState> report = std::make_shared<miniapp::ReportState>(api, "kv0123456789abcdef");
};

// The hint asks for details but doesn't block: send() refuses when no reason is chosen, and with
// R701 it goes through even though the detail is three spaces, which arrive as an empty string.
TEST_F(Report, AReasonIsNeededAnOtherReasonMaySendNoDetail) {
  EXPECT_FALSE(run(report->send()));
  report->choose("R701");
  EXPECT_EQ(report->hint(), "选了「其他」,请写明是什么情况");
  report->setDetail("   ");
  EXPECT_TRUE(run(report->send()));
  EXPECT_EQ(model().miniAppReports.back()["detail"], "");
  EXPECT_EQ(model().miniAppReports.back()["reason_code"], "R701");
}

TEST_F(Report, AFailureKeepsTheChoiceAndARetrySends) {
  report->choose("R101");
  report->setDetail(std::string(500, 'x'));
  fp.fault("POST", "/mini-apps/{appid}/report", fake::Fault::reply(500, "{}"));
  EXPECT_FALSE(run(report->send()));
  EXPECT_TRUE(report->error().has_value());
  EXPECT_EQ(report->reason(), "R101");
  fp.clearFaults();
  // Neither choose() nor setDetail() is called again, so the retry passes only if the failed send
  // left both values in place.
  EXPECT_TRUE(run(report->send()));
  EXPECT_EQ(model().miniAppReports.back()["detail"], std::string(500, 'x'));
}

TEST_F(Report, TheSheetTakesAtMostFiveHundredCharactersAndThanksOnce) {
  models::MiniAppCard card;
  card.appid = "kv0123456789abcdef";
  card.name = "点餐助手";
  auto* page = open<MiniAppDetailPage>(std::string(card.appid), card);
  ASSERT_TRUE(until([&] { return page->state().detail().has_value(); }));
  ASSERT_TRUE(press("miniapp-report"));
  ASSERT_TRUE(until([&] { return one("miniapp-report-sheet") != nullptr; }));
  auto* send = dynamic_cast<Gtk::Button*>(one("miniapp-report-send"));
  EXPECT_FALSE(send->get_sensitive()) << "no reason yet";
  // Index 1 is the second reason in the sheet; the last check ties it to R102.
  ASSERT_TRUE(tap(all("miniapp-reason").at(1)));
  test_window::settle();
  auto* area = dynamic_cast<KvTextArea*>(one("kv-text-area"));
  ASSERT_NE(area, nullptr);
  // The text is plain ASCII, one byte a character, so size() here equals the number of characters.
  ASSERT_TRUE(fill::field(area->view(), std::string(501, 'y')));
  EXPECT_EQ(area->text().size(), 500u) << "the 501st cannot be typed";
  shot("miniapp_report_sheet");
  ASSERT_TRUE(until([&] { return send->get_sensitive(); }));
  ASSERT_TRUE(tap(send));
  ASSERT_TRUE(until([&] { return snackbar() == "收到了。审核结果会写进这个小程序的处理记录;你的身份不会给开发者"; }));
  EXPECT_EQ(model().miniAppReports.back()["reason_code"], "R102");
}

}  // namespace
}  // namespace miniapp_test
