// The desktop update check: which manifests offer an update, the dialog it shows, and
// "去官网下载" leaving only for a web page while the dialog stays.
#include "area_start.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/start/update_checker.h"
#include "start_support.h"
#include "support/pointer.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using update_checker::DesktopRelease;

// The local build number for one test.
class LocalBuild {
 public:
  // Both statics are saved before the body overwrites them. Setting `appBuildTried` makes an empty
  // build stay unknown; otherwise the check would read the app's own build number.
  explicit LocalBuild(std::optional<std::string> build) : before_(ApiClient::appBuild), tried_(ApiClient::appBuildTried) {
    ApiClient::appBuild = std::move(build);
    ApiClient::appBuildTried = true;
  }
  // Guards may be nested, as in the mobile cases below: the inner one puts back the outer one's
  // build, not the build from before the test.
  ~LocalBuild() {
    ApiClient::appBuild = before_;
    ApiClient::appBuildTried = tried_;
  }

 private:
  std::optional<std::string> before_;
  bool tried_;
};

// The merchant's entry has build 999, newer than the local builds used here, so reading the wrong
// entry would offer an update where a case expects none.
json manifest(json user) { return {{"desktop", {{"user", std::move(user)}, {"merchant", {{"build", 999}}}}}, {"android", {}}}; }

class UpdateCheck : public StartTest {
 protected:
  std::optional<DesktopRelease> offer(const std::string& origin) {
    return test_loop::await(update_checker::desktopOffer(origin));
  }
};

TEST_F(UpdateCheck, OffersOnlyANewerBuildOfAKnownLocalBuild) {
  // A build is offered only when it is greater than the local one after the fraction is cut: 42.9
  // counts as 42, so local 42 gets nothing and local 41 is offered 42. "41b" is not read as 41,
  // and one field of the wrong type, such as notes 3, drops the whole offer.
  struct Case {
    const char* what;
    std::optional<std::string> local;
    json versions;          // served with 200 unless `fault` is set
    std::optional<fake::Fault> fault;
    std::optional<int64_t> offered;  // the build offered, none for no dialog
  } cases[] = {
      {"newer", "41", manifest({{"build", 42}, {"version", "1.4.2"}}), {}, 42},
      {"same", "42", manifest({{"build", 42}}), {}, {}},
      {"older", "43", manifest({{"build", 42}}), {}, {}},
      {"unknown local build", std::nullopt, manifest({{"build", 999}}), {}, {}},
      {"unparsable local build", "41b", manifest({{"build", 999}}), {}, {}},
      {"fraction cut toward zero", "42", manifest({{"build", 42.9}}), {}, {}},
      {"fraction, older local", "41", manifest({{"build", 42.9}}), {}, 42},
      {"forced", "41", manifest({{"build", 42}, {"force", true}}), {}, 42},
      {"404", "41", manifest({{"build", 42}}), fake::Fault::reply(404, R"({"detail":"not found"})"), {}},
      {"a list", "41", json::array(), {}, {}},
      {"no desktop entry", "41", {{"android", {{"user", {{"build", 42}}}}}}, {}, {}},
      {"user not an object", "41", {{"desktop", {{"user", 42}}}}, {}, {}},
      {"build of another type", "41", manifest({{"build", "42"}}), {}, {}},
      {"notes of another type", "41", manifest({{"build", 42}, {"notes", 3}}), {}, {}},
      {"not JSON", "41", json(), fake::Fault::notJson(), {}},
      {"server error", "41", json(), fake::Fault::html500(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalBuild local(c.local);
    // Keeps a fault set for an earlier case from answering this one.
    fp.clearFaults();
    fp.model<area_start::Model>().versions = c.versions;
    if (c.fault) fp.fault("GET", "/appdist/versions.json", *c.fault);
    const std::optional<DesktopRelease> r = offer(fp.origin());
    // An assert, because the read of `c.offered` below relies on both sides having a value.
    ASSERT_EQ(r.has_value(), c.offered.has_value());
    if (r) {
      EXPECT_EQ(r->build, *c.offered);
    }
  }
  // A plain request: nothing of the client's session or headers goes with it.
  signIn();
  offer(fp.origin());
  EXPECT_FALSE(last().header("Authorization"));
  EXPECT_FALSE(last().header("X-App-Build"));
}

TEST_F(UpdateCheck, DefaultsAndAnUnreachableOrSlowServer) {
  LocalBuild local("41");
  // Null notes count as absent and give an empty text, unlike the number 3 above, which costs the
  // offer. With no page named, the address is made from the server's origin.
  fp.model<area_start::Model>().versions = manifest({{"build", 42}, {"notes", nullptr}});
  const std::optional<DesktopRelease> r = offer(fp.origin());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version, "");
  EXPECT_EQ(r->notes, "");
  EXPECT_FALSE(r->force);
  EXPECT_EQ(r->page, fp.origin() + "/download#desktop");

  // Nothing is expected to listen on this port; a failed connection must end as no offer and not
  // as an exception.
  EXPECT_FALSE(offer("http://127.0.0.1:1"));

  // The mobile record: any newer build (also over an unknown local build) with a web
  // address for its package.
  struct Mobile {
    // The second record is the contrast to the desktop rule: with no local build known, even build
    // 1 is offered here, while the desktop check offers nothing.
    std::optional<std::string> local;
    json record;
    bool offered;
  } mobile[] = {
      {"41", {{"build", 42}, {"url", "https://corvane.example/a.apk"}, {"sha256", "ABC"}}, true},
      {std::nullopt, {{"build", 1}, {"url", "https://corvane.example/a.apk"}}, true},
      {"42", {{"build", 42}, {"url", "https://corvane.example/a.apk"}}, false},
      {"41", {{"build", 42}}, false},
      {"41", {{"build", 42}, {"url", "file:///sdcard/a.apk"}}, false},
      {"41", {{"build", 42}, {"url", "https://corvane.example/a.apk"}, {"force", "yes"}}, false},
  };
  for (const auto& m : mobile) {
    SCOPED_TRACE(m.record.dump());
    LocalBuild build(m.local);
    fp.model<area_start::Model>().latest = m.record;
    const auto r = test_loop::await(update_checker::mobileOffer(fp.origin()));
    ASSERT_EQ(r.has_value(), m.offered);
    if (r) {
      // The checksum comes back in lower case, "ABC" as "abc", and is empty when the record has
      // none.
      EXPECT_EQ(r->sha256, m.record.value("sha256", "") == "ABC" ? "abc" : "");
    }
  }
  EXPECT_EQ(last().rawQuery, "app=user");

  // No head within 8 s: nothing, at the 8th second.
  test_loop::VirtualClock clock;
  // The head is held far beyond the limit, so only the limit can end the check.
  fp.fault("GET", "/appdist/versions.json", fake::Fault::lateHead(60s));
  auto slow = update_checker::desktopOffer(fp.origin());
  // Lets the request get under way and its limit be set before virtual time moves; advancing first
  // would leave those 7.9 s out of the count.
  test_loop::spin(50ms);
  kv_clock::advance(7900ms);
  test_loop::spin(50ms);
  EXPECT_FALSE(slow.done());
  // 7900 + 100 = 8000 ms, exactly the limit.
  kv_clock::advance(100ms);
  EXPECT_FALSE(test_loop::await(std::move(slow)));
}

// `make run`'s platform: its manifest lists the lowest build there is, so the app's own
// build (read as the check reads it) is never offered an update; its splash picture is a
// real PNG.
TEST_F(UpdateCheck, TheSeedOffersNoUpdateAndItsSplashPictureDecodes) {
  // A second platform beside the fixture's `fp`, so the seeded data does not mix with the models
  // the other tests fill.
  fake::FakePlatform seeded(fake::FakePlatform::Options{.seed = true});
  LocalBuild unread(std::nullopt);
  // Undoes the guard's "already tried", so the check reads the build itself; the guard still
  // restores both values at the end.
  ApiClient::appBuildTried = false;
  EXPECT_FALSE(offer(seeded.origin()));
  // Without this the missing offer above would prove little, since an unknown local build gets no
  // offer either.
  EXPECT_EQ(update_checker::localBuild(), std::stoll(KV_BUILD_NUMBER));

  const auto& start = seeded.model<area_start::Model>();
  const std::string url = start.splash.at("image_url");
  ASSERT_EQ(url.rfind("/splash/img/", 0), 0u);
  // "/splash/img/" is 12 characters long, so what is left is the picture's key; `at` throws if the
  // seed names a picture it does not hold.
  const std::string& png = start.pictures.at(url.substr(12));
  auto loader = Gdk::PixbufLoader::create("png");
  loader->write(reinterpret_cast<const guint8*>(png.data()), png.size());
  // Ends the decoding, and throws if the data is cut short; the size is only worth reading after
  // it.
  loader->close();
  const auto picture = loader->get_pixbuf();
  EXPECT_EQ(picture->get_width(), 1280);
  EXPECT_EQ(picture->get_height(), 720);
  picture->save(test_window::screenPath("start_splash_picture"), "png");
  EXPECT_LT(png.size(), 4u * 1024 * 1024);
  EXPECT_EQ(start.splash.at("countdown_seconds"), 3);
}

class UpdateDialog : public StartWindowTest {
 protected:
  // Local build 41 holds for every test of this fixture, so a manifest with build 42 brings the
  // dialog and one with 41 does not.
  UpdateDialog() : local_("41") { openWindow(); }
  Task<void> check() { return update_checker::checkForUpdate(*screen, api); }
  // Waits for the dialog; false when none came.
  bool dialogUp() {
    // The manifest has to be fetched before a dialog can appear, so this turns the main loop until
    // it does, for at most 5 s.
    return test_loop::runUntil([&] { return win->host.modalCount() == 1; }, 5s);
  }

 private:
  LocalBuild local_;
};

TEST_F(UpdateDialog, OffersTheDownloadPageAndStaysOpenUntilPutOff) {
  fp.model<area_start::Model>().versions =
      manifest({{"build", 42}, {"version", "1.4.2"}, {"notes", "· 首页频道可由平台配置\n· 更新检查更快"},
                {"page", "https://corvane.example/download#desktop"}});
  // The task stays pending as long as the dialog is up, so `done` shows whether the user has
  // really left it.
  Task<void> done = check();
  ASSERT_TRUE(dialogUp());
  test_window::settle();
  EXPECT_TRUE(start_ui::shows(layer(), "发现新版本 v1.4.2"));
  EXPECT_TRUE(start_ui::shows(layer(), "· 首页频道可由平台配置\n· 更新检查更快"));
  EXPECT_TRUE(start_ui::shows(layer(), "电脑版要到官网下载新的安装包,装好后替换旧版即可。"));
  screenshot("start_update_dialog");

  EXPECT_TRUE(pointer::press(layer(), "去官网下载"));
  ASSERT_TRUE(test_loop::runUntil([&] { return opened.size() == 1; }));
  EXPECT_EQ(opened[0], "https://corvane.example/download#desktop");
  // Gives a closing dialog time to go, so that the count of 1 means it stayed and was not merely
  // slow.
  test_window::settle();
  EXPECT_EQ(win->host.modalCount(), 1u);
  EXPECT_FALSE(done.done());

  EXPECT_TRUE(pointer::press(layer(), "稍后再说"));
  ASSERT_TRUE(test_loop::runUntil([&] { return done.done(); }));
  EXPECT_EQ(win->host.modalCount(), 0u);
}

TEST_F(UpdateDialog, AForcedOfferCannotBePutOffAndOnlyWebPagesLeave) {
  fp.model<area_start::Model>().versions =
      manifest({{"build", 42}, {"version", "2.0.0"}, {"force", true}, {"page", "javascript:alert(1)"}});
  Task<void> done = check();
  ASSERT_TRUE(dialogUp());
  test_window::settle();
  EXPECT_EQ(start_ui::button(layer(), "稍后再说"), nullptr);
  EXPECT_EQ(test_window::findClass(layer(), "update-notes"), nullptr);  // empty notes: the hint alone

  // Tries both usual ways out of a dialog, then turns the loop for 100 ms so that a wrongly
  // accepted one would show in the count.
  test_window::sendKey(win->win, GDK_KEY_Escape);
  test_window::clickAt(win->win, 4, 4);  // the barrier
  test_loop::spin(100ms);
  EXPECT_EQ(win->host.modalCount(), 1u);
  EXPECT_FALSE(done.done());
  // The server's page is no web page: the service's own download page opens instead.
  EXPECT_TRUE(pointer::press(layer(), "去官网下载"));
  ASSERT_TRUE(test_loop::runUntil([&] { return opened.size() == 1; }));
  EXPECT_EQ(opened[0], fp.origin() + "/download#desktop");
}

TEST_F(UpdateDialog, NothingShowsWithoutANewerBuildOrOnceTheScreenHasGone) {
  // Equal to the local build, so the check runs to its end without a dialog.
  fp.model<area_start::Model>().versions = manifest({{"build", 41}});
  test_loop::await(check());
  EXPECT_EQ(win->host.modalCount(), 0u);

  fp.model<area_start::Model>().versions = manifest({{"build", 42}});
  std::vector<std::shared_ptr<fake::Responder>> held;
  // Keeps the reply back, so the screen can be closed while the request is still in flight.
  fp.routeAsync("GET", "/appdist/versions.json", [&](fake::Request&, std::shared_ptr<fake::Responder> r) {
    held.push_back(r);
  });
  Gtk::Widget* settings = test_window::page("设置");
  detach(win->nav.push(settings));
  test_window::settle();
  Task<void> late = update_checker::checkForUpdate(*settings, api);
  // The request must have arrived before the page is popped, or the test would cover a check that
  // never started.
  ASSERT_TRUE(test_loop::runUntil([&] { return held.size() == 1; }));
  win->nav.pop();
  test_window::settle();
  // The reply does offer a newer build, 42 over 41, so the closed screen is the only reason left
  // for no dialog.
  held[0]->send(fake::Reply::json(fp.model<area_start::Model>().versions));
  ASSERT_TRUE(test_loop::runUntil([&] { return late.done(); }));
  EXPECT_EQ(win->host.modalCount(), 0u);
}

}  // namespace

namespace {

// The mobile path (never taken on this desktop) through its dialog: a phone that may not
// install yet asks for the permission and, refused, hands the package to the browser.
TEST_F(UpdateDialog, TheMobileDialogAsksForTheInstallPermissionThenUsesTheBrowser) {
  // Switches the check to the mobile record and dialog; the fixture's reset puts the desktop back
  // afterwards.
  update_checker::setPlatformForTests(update_checker::Platform::android);
  fp.model<area_start::Model>().latest = {{"build", 42}, {"version", "1.4.2"}, {"notes", "更快的首页"},
                                         {"url", "https://corvane.example/app/corvane-1.4.2.apk"},
                                         {"sha256", "ABCDEF"}};
  Task<void> done = check();
  ASSERT_TRUE(dialogUp());
  test_window::settle();
  EXPECT_TRUE(start_ui::shows(layer(), "发现新版本 v1.4.2"));
  EXPECT_TRUE(start_ui::shows(layer(), "下载完成后会自动打开安装,覆盖安装即可(无需卸载)。"));
  screenshot("start_update_dialog_mobile");

  EXPECT_TRUE(pointer::press(layer(), "立即更新"));
  // The second modal is the permission question, which lies over the update dialog and does not
  // replace it.
  ASSERT_TRUE(test_loop::runUntil([&] { return win->host.modalCount() == 2; }, 5s));
  test_window::settle();
  EXPECT_TRUE(start_ui::shows(layer(), "需要允许安装应用"));
  EXPECT_TRUE(pointer::press(layer(), "用浏览器下载"));
  ASSERT_TRUE(test_loop::runUntil([&] { return opened.size() == 1; }));
  EXPECT_EQ(opened[0], "https://corvane.example/app/corvane-1.4.2.apk");
  test_window::settle();
  // Only the permission question has closed, so the user can still try again or put the update
  // off.
  EXPECT_EQ(win->host.modalCount(), 1u);  // the update dialog stays
  EXPECT_TRUE(pointer::press(layer(), "稍后再说"));
  ASSERT_TRUE(test_loop::runUntil([&] { return done.done(); }));
}

}  // namespace
