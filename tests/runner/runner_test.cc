/*
 * Checks the runner at three levels: the choice of title bar as a plain function, the application
 * object and its plugin registration inside the test process, and the whole program as a child
 * process. The program tests start a BrenloProcess, wait for the lines it reports by name, and
 * then ask the X server about the window id found in one of them. A program test is skipped
 * without a display, since it needs a real window.
 */
#include <nlohmann/json.hpp>

#include "embed/view_fixture.h"
#include "generated_plugin_registrant.h"
#include "my_application.h"
#include "runner/brenlo_process.h"
#include "support/main_loop.h"

#include <audio_player/audio_player_plugin.h>
#include <audio_recorder/audio_recorder_plugin.h>
#include <file_selector/file_selector_plugin.h>
#include <url_launcher/url_launcher_plugin.h>
#include <webrtc/webrtc_plugin.h>

namespace {

// A header bar is chosen in every row except on X11 under a window manager not called "GNOME
// Shell". On X11 a null name counts as another window manager, while off X11 the name is null and
// the answer stays TRUE.
TEST(RunnerTitleStyle, HeaderBarUnlessX11UnderAnotherWindowManager) {
  struct Case {
    MyScreenKind kind;
    const char* wm;
    gboolean headerBar;
  } cases[] = {
      {MY_SCREEN_NONE, nullptr, TRUE},
      {MY_SCREEN_OTHER, nullptr, TRUE},
      {MY_SCREEN_X11, "GNOME Shell", TRUE},
      {MY_SCREEN_X11, "Mutter", FALSE},
      {MY_SCREEN_X11, "unknown", FALSE},
      {MY_SCREEN_X11, nullptr, FALSE},
  };
  for (const auto& c : cases) {
    // A std::string cannot be built from a null pointer, so the null rows need a text of their
    // own.
    SCOPED_TRACE(std::to_string(c.kind) + " " + (c.wm ? c.wm : "(null)"));
    EXPECT_EQ(my_application_use_header_bar(c.kind, c.wm), c.headerBar);
  }
}

TEST(RunnerApplication, NonUniqueTypeRegisteredOnce) {
  // A GType name can be registered only once in a process, so a second call must return the first
  // id.
  EXPECT_EQ(my_application_get_type(), my_application_get_type());
  EXPECT_STREQ(g_type_name(my_application_get_type()), "MyApplication");
  EXPECT_TRUE(g_type_is_a(my_application_get_type(), GTK_TYPE_APPLICATION));
  g_autoptr(MyApplication) app = my_application_new();
  // Non-unique means that a second launch does not hand over to the first process; the two-window
  // test below depends on it.
  EXPECT_EQ(g_application_get_flags(G_APPLICATION(app)), G_APPLICATION_NON_UNIQUE);
  EXPECT_EQ(static_cast<int>(G_APPLICATION_NON_UNIQUE), 32);
  EXPECT_STREQ(g_application_get_application_id(G_APPLICATION(app)), g_get_prgname());
}

using RunnerPlugins = ViewFixture;

TEST_F(RunnerPlugins, RegisteredInTheirFixedOrderEachWithItsChannel) {
  open("/nonexistent/libtessel.so", {});
  fl_register_plugins(kv_view_get_registry(view));
  g_auto(GStrv) names = kv_plugin_registry_dup_plugin_names(kv_view_get_registry(view));
  // Copying the names into a vector lets one comparison check their number and order together.
  std::vector<std::string> got(names, names + g_strv_length(names));
  EXPECT_EQ(got, (std::vector<std::string>{KV_AUDIO_PLAYER_REGISTRAR_NAME, KV_FILE_SELECTOR_REGISTRAR_NAME,
                                            KV_WEBRTC_REGISTRAR_NAME, KV_AUDIO_RECORDER_REGISTRAR_NAME,
                                            KV_URL_LAUNCHER_REGISTRAR_NAME}));
  for (const char* channel : {KV_AUDIO_PLAYER_CHANNEL, KV_FILE_SELECTOR_CHANNEL, KV_WEBRTC_CHANNEL,
                              KV_AUDIO_RECORDER_CHANNEL, KV_URL_LAUNCHER_CHANNEL})
    EXPECT_TRUE(kv_view_get_messenger(view)->hasHandler(channel)) << channel;
}

class RunnerProgram : public testing::Test {
 protected:
  void SetUp() override {
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "needs a display";
  }
  // Waits for the first frame and checks the window then: shown, 1280 × 720, the app's title.
  static unsigned long expectWindowShownOnFirstFrame(BrenloProcess& p) {
    auto line = p.waitFor("first-frame");
    EXPECT_TRUE(line.has_value()) << "no first frame";
    if (!line) return 0;
    EXPECT_EQ(fieldOf(*line, "visible-before"), "0") << "the window showed before the first frame";
    EXPECT_EQ(fieldOf(*line, "visible-after"), "1") << "the first frame did not show the window";
    const unsigned long xid = std::stoul(fieldOf(*line, "xid"));
    EXPECT_NE(xid, 0u);
    XWindowFacts facts;
    // The X server maps the window on its own time, so the probe is repeated; `facts` keeps the
    // last result for the checks below.
    test_loop::runUntil([&] { return (facts = probeXWindow(xid)).viewable; }, std::chrono::seconds(20));
    EXPECT_TRUE(facts.viewable);
    EXPECT_EQ(facts.width, 1280);
    EXPECT_EQ(facts.height, 720);
    EXPECT_EQ(facts.title, "Corvane · 点外卖");
    return xid;
  }
};

TEST_F(RunnerProgram, ArgumentsReachTheApplicationUnchangedAndTheWindowShowsOnFirstFrame) {
  // GApplication would handle --help and --gapplication-service itself if it saw them. The empty,
  // spaced and non-ASCII entries show losses in splitting or encoding.
  const std::vector<std::string> args{"--help", "two words", "中文参数", "", "--gapplication-service", "-x=1"};
  BrenloProcess p(args);
  auto got = p.waitFor("args");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(nlohmann::json::parse(*got), nlohmann::json(args));
  expectWindowShownOnFirstFrame(p);
}

TEST_F(RunnerProgram, NoArgumentsGiveAnEmptyListAndTwoLaunchesTwoWindows) {
  BrenloProcess first({});
  BrenloProcess second({});
  auto got = first.waitFor("args");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(nlohmann::json::parse(*got), nlohmann::json::array());
  const unsigned long a = expectWindowShownOnFirstFrame(first);
  const unsigned long b = expectWindowShownOnFirstFrame(second);
  // The ids would be equal if both launches reported one window, and also if both had failed with
  // 0.
  EXPECT_NE(a, b);
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(second.running());
  // The first window must still be up after the second one has appeared.
  EXPECT_TRUE(probeXWindow(a).viewable);
}

}  // namespace
