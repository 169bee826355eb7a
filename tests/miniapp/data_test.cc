// 小程序授权与数据: sizes, usage lines, the questions, export, withdraw and the testers' switch.
#include "app/miniapp/data_page.h"
#include "miniapp_fixture.h"
#include "runtime/prefs.h"
#include "shared/kit/kv_style.h"
#include "support/widget_texts.h"
#include "support/window.h"

namespace miniapp_test {
namespace {

using miniapp_data::_size;

TEST(MiniAppData, SizesInBytesKilobytesAndMegabytes) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},           {1024, "1.0 KB"},   {1536, "1.5 KB"},
      {5000, "4.9 KB"},    {1048575, "1024.0 KB"},     {1048576, "1.00 MB"}, {2621440, "2.50 MB"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(_size(n), text) << n;
}

// A default item has no usage and its status adds nothing to the line. Once the status is
// "offline" the label follows as a third part; 2621440 bytes are 2.5 times 1048576.
TEST(MiniAppData, TheUsageLineNamesAStatusOnlyWhenNotOnline) {
  models::MiniAppDataItem item;
  EXPECT_EQ(miniapp_data::usageLine(item), "云存储 0 B / 5 MB · 0 条");
  item.usage.bytes = 2621440;
  item.usage.storedKeys = 40;
  item.status = "offline";
  item.statusLabel = "已下架";
  EXPECT_EQ(miniapp_data::usageLine(item), "云存储 2.50 MB / 5 MB · 40 条 · 已下架");
}

TEST(MiniAppData, AnExportCountsUtf16UnitsNotBytes) {
  const auto e = miniapp_data::exportOf("便签", json{{"a", 1}});
  EXPECT_EQ(e.text, "{\n  \"a\": 1\n}");
  EXPECT_EQ(e.message, "「便签」的数据已复制为 JSON(12 B),可以粘贴保存");
  // Indented, this is 14 UTF-16 units: two braces, two line breaks, two spaces, a colon, a space,
  // and three units for each quoted character. In UTF-8 each of the two characters takes three
  // bytes, which would make it 18.
  EXPECT_EQ(miniapp_data::exportOf("x", json{{"名", "字"}}).message, "「x」的数据已复制为 JSON(14 B),可以粘贴保存");
}

// The two apps are opposites: the first has a profile grant, stored data and 5000 bytes in use,
// the second a storage grant and nothing stored. Index 0 in the tests below is the first app's
// button.
class DataPage : public MiniAppTest {
 protected:
  DataPage() {
    addApp("kv0123456789abcdef", "点餐助手", "点");
    addApp("kv1f0e2d3c4b5a6978", "公交查询", "公");
    auto& mine = model().miniAppData[me.id];
    mine["kv0123456789abcdef"] = {{"appid", "kv0123456789abcdef"}, {"name", "点餐助手"}, {"icon", "点"},
                                  {"grants", {"profile"}}, {"usage", {{"keys", 12}, {"bytes", 5000}}}, {"stored", {{"a", 1}}}};
    mine["kv1f0e2d3c4b5a6978"] = {{"appid", "kv1f0e2d3c4b5a6978"}, {"name", "公交查询"}, {"icon", "公"},
                                  {"grants", {"storage"}}, {"usage", {{"keys", 0}, {"bytes", 0}}}};
  }
  // The result of the wait is dropped, so a list that never loads shows up in the test's own
  // expectations and not here.
  MiniAppDataPage* openPage() {
    auto* p = open<MiniAppDataPage>();
    until([&] { return p->state().items().has_value(); });
    test_window::settle();
    return p;
  }
  // Waits until there are at least i + 1 widgets of the class. If they never come, at() throws; if
  // the widget isn't a button, the cast gives null.
  Gtk::Button* button(const std::string& cls, size_t i) {
    until([&] { return all(cls).size() > i; });
    return dynamic_cast<Gtk::Button*>(all(cls).at(i));
  }
  size_t deletes() { return fp.requestsTo("DELETE", "/mini-apps/kv0123456789abcdef/data").size(); }
};

TEST_F(DataPage, ShowsEachAppsUsageAndOnlyProfileGrants) {
  pages.ctx.prefs().setBool(miniapp_data::kTesterKey, false);
  pages.ctx.prefs().setBool(miniapp_data::kDebugKey, true);
  openPage();
  EXPECT_TRUE(shows("云存储 4.9 KB / 5 MB · 12 条"));
  EXPECT_TRUE(shows("云存储 0 B / 5 MB · 0 条"));
  EXPECT_EQ(all("miniapp-grant").size(), 1u) << "a storage grant has no row";
  EXPECT_EQ(one("miniapp-dev-group"), nullptr) << "not a tester, whatever miniapp_debug holds";
}

TEST_F(DataPage, RemoveAsksFirstAndCancelSendsNothing) {
  openPage();
  // "移除" is drawn in the error colour, "导出" in the accent.
  auto inkOf = [](Gtk::Button* b) {
    Gtk::Widget* label = b->get_child();
    const Gdk::RGBA c = label->get_style_context()->get_color(label->get_state_flags());
    return KvColor{uint8_t(c.get_red_u() >> 8), uint8_t(c.get_green_u() >> 8), uint8_t(c.get_blue_u() >> 8)};
  };
  const KvColors& palette = kv_style::paletteOf(*button("miniapp-remove", 0));
  const KvColor removeInk = inkOf(button("miniapp-remove", 0)), exportInk = inkOf(button("miniapp-export", 0));
  EXPECT_EQ(std::tie(removeInk.r, removeInk.g, removeInk.b), std::tie(palette.red.r, palette.red.g, palette.red.b));
  EXPECT_EQ(std::tie(exportInk.r, exportInk.g, exportInk.b), std::tie(palette.accent.r, palette.accent.g, palette.accent.b));
  ASSERT_TRUE(press("miniapp-remove"));
  ASSERT_TRUE(until([&] { return shows("移除「点餐助手」?"); }));
  EXPECT_TRUE(shows("清空它的云存储、撤回全部授权,并从最近使用和我的小程序里移除。删了找不回来。"));
  ASSERT_TRUE(press("取消"));
  // The dialog has to be gone before the count is read, or a request sent as it closes would be
  // missed.
  ASSERT_TRUE(until([&] { return win.host.modalCount() == 0; }));
  EXPECT_EQ(deletes(), 0u);

  ASSERT_TRUE(press("miniapp-clear"));
  ASSERT_TRUE(until([&] { return shows("清空「点餐助手」的云存储?"); }));
  ASSERT_TRUE(press("确定"));
  ASSERT_TRUE(until([&] { return deletes() == 1; }));
  EXPECT_EQ(fp.requestsTo("DELETE", "/mini-apps/kv0123456789abcdef/data").back().rawQuery, "scope=storage");
  // The second app shows the zero line from the start, so that text alone proves nothing. The
  // first app's old line must also vanish.
  EXPECT_TRUE(until([&] { return shows("云存储 0 B / 5 MB · 0 条") && !shows("云存储 4.9 KB / 5 MB · 12 条"); }));
}

TEST_F(DataPage, ExportCopiesTheJsonAndWithdrawReloadsWithoutAsking) {
  pages.ctx.prefs().setBool(miniapp_data::kTesterKey, true);
  auto* page = openPage();
  shot("miniapp_data");
  ASSERT_TRUE(press("miniapp-export"));
  // The export is wrapped in appid and data. Only the message is compared, but it includes the
  // length, so a payload of another length would fail too.
  const auto expected = miniapp_data::exportOf("点餐助手", json{{"appid", "kv0123456789abcdef"}, {"data", {{"a", 1}}}});
  ASSERT_TRUE(until([&] { return snackbar() == expected.message; })) << snackbar();
  // Nothing is pressed between this and the wait: withdrawing a grant has no question to confirm.
  ASSERT_TRUE(press("miniapp-revoke"));
  ASSERT_TRUE(until([&] { return all("miniapp-grant").empty(); }));
  // The testers' switch writes miniapp_debug.
  ASSERT_NE(one("miniapp-dev-group"), nullptr);
  ASSERT_TRUE(press("miniapp-debug-switch"));
  EXPECT_TRUE(until([&] { return page->state().debug(); }));
  EXPECT_EQ(pages.ctx.prefs().getBool(miniapp_data::kDebugKey), true);
}

}  // namespace
}  // namespace miniapp_test
