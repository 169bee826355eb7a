// Rules without a window: links in the legal texts, the elder-mode text scale, the
// consent version and the compose sheet's rows.
#include <gio/gio.h>

#include "app/app_main.h"
#include "app/home_compose.h"
#include "runtime/prefs.h"
#include "runtime/text_scale.h"
#include "shared/start/legal_text.h"
#include "shared/start/privacy_gate_state.h"
#include "shared/start/qr_code.h"
#include "startup_support.h"

namespace {

using legal::Span;

// Each row lists the spans expected in order, the flag marking a link. Put together, a row's texts
// give its body back, so punctuation that ends a link must open the next plain span and never be
// dropped.
TEST(LegalLinks, ALinkEndsBeforeWhiteSpaceAndTheStopMarks) {
  struct Case {
    const char* body;
    std::vector<Span> spans;
  } cases[] = {
      {"见 https://a.cn/x, 其他", {{"见 ", false}, {"https://a.cn/x", true}, {", 其他", false}}},
      {"(http://a.cn/p)。", {{"(", false}, {"http://a.cn/p", true}, {")。", false}}},
      {"政策:https://a.cn/p。完", {{"政策:", false}, {"https://a.cn/p", true}, {"。完", false}}},
      {"https://a.cn/p）和", {{"https://a.cn/p", true}, {"）和", false}}},
      {"https://a.cn/p;https://b.cn、c", {{"https://a.cn/p", true}, {";", false}, {"https://b.cn", true}, {"、c", false}}},
      // A full-width comma or semicolon stays part of the link, up to the next stop.
      {"https://a.cn/p，随后；再 x", {{"https://a.cn/p，随后；再", true}, {" x", false}}},
      {"https://a.cn/p\u3000下一行", {{"https://a.cn/p", true}, {"\u3000下一行", false}}},
      {"没有链接的正文。", {{"没有链接的正文。", false}}},
      {"ftp://a.cn 和 http:/b", {{"ftp://a.cn 和 http:/b", false}}},
      {"", {}},
  };
  // An empty body has to give no spans at all, not one empty span. The body is printed on failure
  // because the rows share one assertion.
  for (const auto& c : cases) EXPECT_EQ(legal::spans(c.body), c.spans) << c.body;
}

TEST(LegalLinks, BothDocumentsCarryTheConsentVersionAndTheirSections) {
  EXPECT_EQ(legal::terms().title, "用户协议");
  // A reverse search limited to position 0 can match nowhere but at the start, so a result of 0
  // means the body begins with this text.
  EXPECT_EQ(legal::terms().body.rfind("Corvane 用户协议\n\n更新日期:2026-09-15\n", 0), 0u);
  EXPECT_EQ(legal::privacy().title, "隐私政策");
  EXPECT_EQ(legal::privacy().body.rfind("Corvane 隐私政策\n\n更新日期:2026-09-15\n生效日期:2026-09-15\n运营方:", 0), 0u);
  // The newline on both sides makes a heading count only as a whole line; the same words inside a
  // paragraph would not satisfy the search.
  for (const char* heading : {"一、平台承诺(三原则)", "二、账号", "三、交易规则", "四、税务说明", "五、行为规范",
                              "六、消息、群组与视频", "七、免责与争议", "八、协议更新", "九、联系我们"})
    EXPECT_NE(legal::terms().body.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
  for (const char* heading :
       {"一、我们如何收集和使用个人信息(按使用场景)", "二、第三方 SDK 与第三方服务信息公示",
        "三、信息的共享、转让与公开披露", "四、信息的存储与保护", "五、你的权利", "六、未成年人保护", "七、政策更新",
        "八、联系我们", "附录:应用权限申请与使用说明"})
    EXPECT_NE(legal::privacy().body.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
  // Every provider's policy is a link.
  size_t links = 0;
  // The link flag is added as 0 or 1, so the sum is the number of links. Adding or removing an
  // address in the privacy text means changing the expected count below.
  for (const Span& s : legal::spans(legal::privacy().body)) links += s.link;
  EXPECT_EQ(links, 5u);
}

TEST(ComposeSheet, TheScanRowOnlyWhenAsked) {
  auto titles = [](bool scan) {
    std::vector<std::string> out;
    for (const auto& r : home_compose::rows(scan)) out.push_back(r.title);
    return out;
  };
  EXPECT_EQ(titles(false), (std::vector<std::string>{"我的名片", "发起群聊", "添加联系人"}));
  EXPECT_EQ(titles(true), (std::vector<std::string>{"扫一扫", "我的名片", "发起群聊", "添加联系人"}));
  // The checks on both ends tie the actions to the order of the titles above: scanning is put in
  // front, and adding a contact stays last either way.
  EXPECT_EQ(home_compose::rows(true).front().action, HomeComposeAction::scan);
  EXPECT_EQ(home_compose::rows(false).back().action, HomeComposeAction::addContact);
}

class ElderMode : public StartupTest {
 protected:
  // The desktop's own text scale, through GNOME's setting (the memory backend in tests).
  static bool setDesktopScale(double v) {
    GSettingsSchemaSource* src = g_settings_schema_source_get_default();
    // The schema is looked up first because g_settings_new aborts the whole process when a schema
    // is not installed. Returning false lets a test skip instead.
    GSettingsSchema* schema = src ? g_settings_schema_source_lookup(src, "org.gnome.desktop.interface", TRUE) : nullptr;
    if (schema == nullptr) return false;
    g_settings_schema_unref(schema);
    // Static, so one settings object serves every call for the life of the process.
    static GSettings* s = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_double(s, "text-scaling-factor", v);
    // The new value reaches the app through a change signal, so the loop has to run before
    // systemScale() can follow. The result tells whether it arrived within two seconds.
    test_loop::runUntil([&] { return text_scale::systemScale() == v; }, std::chrono::seconds(2));
    return text_scale::systemScale() == v;
  }
  // Runs after a skipped or failed test as well, so a scale of 2.0 or 0.8 does not leak into the
  // tests that follow in the same process.
  ~ElderMode() override { setDesktopScale(1.0); }
};

TEST_F(ElderMode, FixedAt14WhateverTheDesktopAsksElseTheDesktopsUpTo16AndKeptOverARestart) {
  prefs::Store& store = prefs::instance();
  app_main::loadElderMode(store);
  EXPECT_FALSE(app_main::elderMode().value());  // nothing stored: off
  if (!setDesktopScale(2.0)) GTEST_SKIP() << "no desktop text-scale setting here";
  // With elder mode off the desktop's 2.0 is cut to the upper limit of 1.6.
  EXPECT_DOUBLE_EQ(text_scale::factor().value(), 1.6);

  int changes = 0;
  sigc::connection counting = text_scale::factor().changed.connect([&] { ++changes; });
  app_main::setElderMode(true, store);
  EXPECT_DOUBLE_EQ(text_scale::factor().value(), 1.4);
  EXPECT_EQ(changes, 1);  // at once, before anything else runs
  // The handler refers to a local counter, and the desktop changes below are not meant to be
  // counted.
  counting.disconnect();
  setDesktopScale(0.8);
  EXPECT_DOUBLE_EQ(text_scale::factor().value(), 1.4);
  EXPECT_EQ(store.getBool(app_main::kElderModeKey), true);

  // A restart reads it back.
  app_main::elderMode().set(false);
  // Imitates a fresh process: the flag in memory is off and the scale is worked out again from the
  // desktop's 0.8, while the store still holds true for loadElderMode to find.
  text_scale::apply(false);
  EXPECT_DOUBLE_EQ(text_scale::factor().value(), 0.8);
  app_main::loadElderMode(store);
  EXPECT_TRUE(app_main::elderMode().value());
  EXPECT_DOUBLE_EQ(text_scale::factor().value(), 1.4);

  app_main::setElderMode(false, store);
  setDesktopScale(1.2);
  EXPECT_DOUBLE_EQ(text_scale::factor().value(), 1.2);
}

TEST_F(StartupTest, ConsentCountsOnlyForTheCurrentVersion) {
  prefs::Store& store = prefs::instance();
  for (auto [stored, agreed] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {std::nullopt, false}, {"2025-01-01", false}, {"2026-09-15 ", false}, {"2026-09-15", true}}) {
    if (stored) {
      store.setString(privacy_gate::kPrefKey, *stored);
    } else {
      // Each refused round ends with agree(), which writes the key, so a row without a stored
      // version has to clear it explicitly.
      store.remove(privacy_gate::kPrefKey);
    }
    int told = 0;
    auto gate = std::make_shared<PrivacyGateState>(store, [&] { ++told; });
    // Checked twice on purpose: with consent already given, the callback must still run once, not
    // once per check. The value with a trailing space shows that versions are compared exactly.
    gate->check();
    gate->check();
    EXPECT_EQ(gate->agreed(), agreed) << stored.value_or("none");
    EXPECT_EQ(gate->asks(), !agreed);
    EXPECT_EQ(told, agreed ? 1 : 0);
    if (!agreed) {
      // Agreeing stores the current version and runs the callback that the two checks had left
      // alone, taking the count from 0 to 1.
      gate->agree();
      EXPECT_EQ(store.getString(privacy_gate::kPrefKey), "2026-09-15");
      EXPECT_EQ(told, 1);
    }
  }
}

TEST(QrCode, ALowerLevelNeedsFewerModules) {
  const std::string link = "http://127.0.0.1:1/download?utm_source=share";
  // The strict comparisons below depend on the link's length. A very short text fits the smallest
  // QR size at every level, and the three widths would then be equal.
  const int low = qr_code::encode(link, qr_code::Level::L).width, medium = qr_code::encode(link).width,
            high = qr_code::encode(link, qr_code::Level::H).width;
  EXPECT_EQ(medium, qr_code::encode(link, qr_code::Level::M).width);
  EXPECT_LT(low, medium);
  EXPECT_LT(medium, high);
}

TEST(QrCode, TheModulesFillTheWholeSquare) {
  const qr_code::Matrix m = qr_code::encode("https://corvane.com/l/0123456789abcdef0123456789abcdef");
  ASSERT_FALSE(m.empty());
  EXPECT_TRUE(qr_code::encode("").empty());
  // No QR width divides more than one of these sides, so at least two of them give modules of a
  // fractional pixel size, where rounding could leave gaps or shift a module.
  for (int side : {196, 220, 57}) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, side, side);
    auto cr = Cairo::Context::create(surface);
    qr_code::paint(cr->cobj(), m, 0, 0, side);
    surface->flush();
    // The alpha of the pixel at the centre of each module says whether it is dark.
    const double module = double(side) / m.width;
    int wrong = 0;
    for (int y = 0; y < m.width; ++y)
      for (int x = 0; x < m.width; ++x) {
        // For example, with 33 modules on a side of 57 a module is about 1.727 pixels wide, so the
        // centre of column 2 is int(2.5 * 1.727) = 4.
        const int px = int((x + 0.5) * module), py = int((y + 0.5) * module);
        // Rows are stepped by the surface's stride, which may be larger than four bytes per pixel.
        // Byte 3 of an ARGB32 pixel is its alpha on a little-endian machine.
        const unsigned char alpha = surface->get_data()[py * surface->get_stride() + px * 4 + 3];
        // Only full opacity counts as dark, so a dark module whose centre is partly covered is
        // counted as wrong, as is a light one painted over.
        wrong += (alpha == 255) != m.at(x, y);
      }
    EXPECT_EQ(wrong, 0) << side;
    // No quiet zone: the finder patterns touch three corners.
    auto alphaAt = [&](int x, int y) { return surface->get_data()[y * surface->get_stride() + x * 4 + 3]; };
    EXPECT_EQ(alphaAt(0, 0), 255) << side;
    EXPECT_EQ(alphaAt(side - 1, 0), 255) << side;
    EXPECT_EQ(alphaAt(0, side - 1), 255) << side;
  }
}

}  // namespace
