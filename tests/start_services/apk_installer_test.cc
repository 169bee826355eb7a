// The installer client and the mobile update dialog's state against a fake
// "corvane/apk_installer" channel: download, verify, install, the browser fallbacks, and
// the package name taken from the server's version only when it is plain.
#include <glib/gstdio.h>

#include <fstream>

#include "apk_installer/apk_installer.h"
#include "runtime/channel.h"
#include "runtime/lifecycle.h"
#include "shared/start/update_dialog_state.h"
#include "start_support.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Plays the platform's side of the installer channel and watches how the dialog's state reacts.
// The MobileUpdate fixture holds both the script (canInstall, statuses, served, installFails) and
// the record of what was asked (calls, downloads, installed). A test fills the script first,
// builds a state over the fixture's folder, then lets runToEnd turn the event loop and the virtual
// clock until the run finishes. Records and files last for the whole test, so a later run in it
// sees what an earlier one left.
const std::string kPackage = "corvane 1.4.2 package bytes";

std::string sha256(const std::string& bytes) {
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(hex);
  g_free(hex);
  return out;
}

// The temporary stream closes at the end of the statement, so the bytes can be read back straight
// away. It creates no directory, so the folder has to exist already.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(ApkInstallerClient, AnswersAsAPlatformWithoutInAppInstallation) {
  EXPECT_FALSE(test_loop::await(ApkInstaller::canInstall()));
  try {
    test_loop::await(ApkInstaller::download("https://corvane.example/a.apk", "a.apk", "Corvane v1"));
    ADD_FAILURE() << "download started";
  } catch (const channel::PlatformError& e) {
    EXPECT_EQ(e.message, "当前平台不支持后台下载");
  }
  try {
    test_loop::await(ApkInstaller::install("/tmp/a.apk"));
    ADD_FAILURE() << "install ran";
  } catch (const channel::PlatformError& e) {
    EXPECT_EQ(e.message, "当前平台不支持应用内安装");
  }
}

TEST(ApkInstallerClient, ReadsDownloadStatusReplies) {
  // Null and an empty object both read as gone. A soFar of 30.9 is cut to 30, a total of 0 gives
  // no fraction, and 150 of 100 is held at 1.0.
  struct Case {
    json reply;
    const char* status;
    int64_t soFar, total, reason;
    std::optional<double> fraction;
  } cases[] = {
      {nullptr, "gone", 0, 0, 0, std::nullopt},
      {json::object(), "gone", 0, 0, 0, std::nullopt},
      {{{"status", "running"}, {"soFar", 30.9}, {"total", 0}}, "running", 30, 0, 0, std::nullopt},
      {{{"status", "running"}, {"soFar", 25}, {"total", 100}}, "running", 25, 100, 0, 0.25},
      {{{"status", "running"}, {"soFar", 150}, {"total", 100}}, "running", 150, 100, 0, 1.0},
      {{{"status", "failed"}, {"reason", 1008}, {"path", "/x"}}, "failed", 0, 0, 1008, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    const ApkDownloadStatus s = ApkDownloadStatus::fromReply(c.reply);
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.soFar, c.soFar);
    EXPECT_EQ(s.total, c.total);
    EXPECT_EQ(s.reason, c.reason);
    EXPECT_EQ(s.fraction(), c.fraction);
  }
}

// The plugin's native side, scripted: canInstall answers in turn, download statuses in
// turn ("done" writes the package into the folder), install may refuse.
class MobileUpdate : public StartTest {
 protected:
  MobileUpdate() : folder(dir() + "/apk") {
    ApkInstaller::setNativeSideForTests(true);
    plugins.setMethodHandler(ApkInstaller::kChannel, [this](const std::string& method, const json& args,
                                                            kvembed::MethodResult r) {
      calls.push_back(method);
      if (method == "canInstall") {
        // The last answer stays in the list and repeats: {false, true} gives false once and then
        // true from there on. An empty list answers no.
        const bool yes = canInstall.empty() ? false : canInstall.front();
        if (canInstall.size() > 1) canInstall.erase(canInstall.begin());
        return r.success(yes);
      }
      if (method == "download") {
        downloads.push_back(args);
        return r.success(7);
      }
      if (method == "downloadStatus") {
        // Once the script is used up the download keeps running, so a state that polls too long
        // shows up as runToEnd reaching its limit.
        if (statuses.empty()) return r.success(json{{"status", "running"}});
        json s = statuses.front();
        statuses.erase(statuses.begin());
        // The file is written before the reply goes out, because the state may check it as soon as
        // it hears of the end. The name comes from the latest download call, so a script with done
        // needs a download before it.
        if (s.value("status", "") == "done") writeFile(folder + "/" + downloads.back().at("fileName").get<std::string>(), served);
        return r.success(s);
      }
      if (method == "install") {
        installed.push_back(args.at("path"));
        // The path is recorded above even when the install is refused, so installed counts
        // attempts, not successes.
        if (installFails) return r.error("install_failed", "screen off");
        return r.success();
      }
      r.notImplemented();
    });
  }

  std::shared_ptr<UpdateDialogState> state(update_checker::MobileRelease r, bool inApp = true) {
    auto s = std::make_shared<UpdateDialogState>(std::move(r), inApp, folder);
    s->askInstallPermission = [this]() -> Task<bool> {
      ++permissionDialogs;
      co_return goToSettings;
    };
    return s;
  }
  static update_checker::MobileRelease release(std::string version = "1.4.2", std::string digest = sha256(kPackage)) {
    update_checker::MobileRelease r;
    r.build = 42;
    r.version = std::move(version);
    r.url = "https://corvane.example/app/corvane-1.4.2.apk";
    r.notes = "更快的首页";
    r.sha256 = std::move(digest);
    return r;
  }
  // Runs the filled button's run on the virtual clock until it ends.
  void runToEnd(const std::shared_ptr<UpdateDialogState>& s) {
    Task<void> t = s->run();
    // Each round lets replies and resumed coroutines run for 5 ms, then moves the virtual clock
    // 400 ms so that a waiting poll can come due. 200 rounds allow 80 s of virtual time.
    for (int i = 0; i < 200 && !t.done(); ++i) {
      test_loop::spin(5ms);
      kv_clock::advance(400ms);
    }
    // A fatal assertion leaves only this helper; the calling test carries on to its own checks.
    ASSERT_TRUE(t.done());
  }

  test_loop::VirtualClock clock;
  std::string folder;
  std::vector<bool> canInstall{true};
  std::vector<json> statuses;
  std::string served = kPackage;
  bool installFails = false;
  bool goToSettings = false;
  int permissionDialogs = 0;
  std::vector<std::string> calls;
  std::vector<json> downloads;
  std::vector<std::string> installed;
};

TEST_F(MobileUpdate, DownloadsInTheBackgroundVerifiesAndInstalls) {
  statuses = {{{"status", "pending"}, {"total", 0}}, {{"status", "running"}, {"soFar", 50}, {"total", 100}},
              {{"status", "done"}}};
  auto s = state(release());
  EXPECT_EQ(s->title(), "发现新版本 v1.4.2");
  EXPECT_EQ(s->statusLine().text, "下载完成后会自动打开安装,覆盖安装即可(无需卸载)。");
  EXPECT_EQ(s->dismissLabel(), "稍后再说");
  EXPECT_EQ(s->runLabel(), "立即更新");

  std::vector<std::string> seen;
  // Only changes with a progress line count, and a missing dismiss label is noted as a dash. The
  // pending reply has a total of 0 and so still reads 0%, while 50 of 100 reads 50%.
  s->changed.connect([&] {
    if (s->progress()) seen.push_back(s->progressText() + " | " + s->runLabel() + " | " + s->dismissLabel().value_or("-"));
  });
  runToEnd(s);
  EXPECT_EQ(seen, (std::vector<std::string>{"正在下载 0% | 下载中… | -",
                                            "正在后台下载 0% · 可以关掉这一页,下载不受影响 | 下载中… | 后台下载",
                                            "正在后台下载 0% · 可以关掉这一页,下载不受影响 | 下载中… | 后台下载",
                                            "正在后台下载 50% · 可以关掉这一页,下载不受影响 | 下载中… | 后台下载"}));
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0], (json{{"url", release().url}, {"fileName", "corvane-1.4.2.apk"}, {"title", "Corvane v1.4.2"}}));
  EXPECT_EQ(installed, std::vector<std::string>{folder + "/corvane-1.4.2.apk"});
  EXPECT_FALSE(s->progress());
  EXPECT_FALSE(s->downloadId());
  EXPECT_FALSE(s->message());
  EXPECT_EQ(s->runLabel(), "立即安装");
  EXPECT_EQ(s->statusLine().text, "安装包已下好并校验通过,点「立即安装」即可(无需卸载)。");
  EXPECT_TRUE(opened.empty());
}

TEST_F(MobileUpdate, AStoredPackageIsReusedOnlyWithTheRightDigest) {
  g_mkdir_with_parents(folder.c_str(), 0700);
  writeFile(folder + "/corvane-1.4.2.apk", kPackage);
  runToEnd(state(release()));
  EXPECT_TRUE(downloads.empty());
  EXPECT_EQ(installed.size(), 1u);

  // A wrong digest: the folder is emptied and the package fetched again.
  writeFile(folder + "/corvane-1.4.2.apk", "tampered");
  // A package of another version shows that the folder is cleared, not just the file that failed
  // its digest.
  writeFile(folder + "/corvane-1.3.0.apk", "old");
  statuses = {{{"status", "done"}}};
  runToEnd(state(release()));
  EXPECT_FALSE(g_file_test((folder + "/corvane-1.3.0.apk").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(downloads.size(), 1u);
  EXPECT_EQ(installed.size(), 2u);
}

TEST_F(MobileUpdate, EveryFailureOfTheInAppPathEndsInTheBrowser) {
  struct Case {
    const char* what;
    // An empty digest fails even though the served bytes are right: without one nothing can be
    // verified.
    std::string digest;
    std::vector<json> statuses;
    std::string served;
    std::string message;
  } cases[] = {
      {"no digest", "", {{{"status", "done"}}}, kPackage, "安装包校验不通过(可能被篡改或下载不完整),已改用浏览器下载"},
      {"wrong bytes", sha256(kPackage), {{{"status", "done"}}}, "half", "安装包校验不通过(可能被篡改或下载不完整),已改用浏览器下载"},
      {"system failure", sha256(kPackage), {{{"status", "running"}}, {{"status", "failed"}, {"reason", 1008}}}, kPackage,
       "下载失败(系统错误码 1008),已改用浏览器下载"},
      {"cancelled", sha256(kPackage), {{{"status", "gone"}}}, kPackage, "下载被取消了,已改用浏览器下载"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    statuses = c.statuses;
    served = c.served;
    auto s = state(release("1.4.2", c.digest));
    runToEnd(s);
    EXPECT_EQ(s->message(), c.message);
    EXPECT_TRUE(s->statusLine().error);
    EXPECT_FALSE(s->progress());
    EXPECT_FALSE(s->downloadId());
    EXPECT_FALSE(s->packageFile());
    EXPECT_FALSE(g_file_test((folder + "/corvane-1.4.2.apk").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(opened, std::vector<std::string>{release().url});
  }
  EXPECT_TRUE(installed.empty());
}

// The server's version names the package file: anything but a plain name never reaches
// the file system and goes to the browser.
TEST_F(MobileUpdate, OnlyAPlainVersionNamesThePackageFile) {
  for (const char* v : {"1.4.2", "1.4.2-beta_3", "a..b"}) EXPECT_TRUE(UpdateDialogState::plainFileName(v)) << v;
  // Two dots inside a name pass above, but . and .. alone name directories and are refused. So is
  // the full-width １, although it is a digit.
  for (const char* v : {"", ".", "..", "../../x", "1/2", "1.4 2", "１.4", "a\\b"})
    EXPECT_FALSE(UpdateDialogState::plainFileName(v)) << v;

  auto s = state(release("../../evil"));
  runToEnd(s);
  // Not even canInstall was asked, so the version is checked before the channel is used.
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(s->message());
  EXPECT_EQ(opened, std::vector<std::string>{release().url});

  // Without in-app installation every update goes to the browser as well.
  opened.clear();
  runToEnd(state(release(), false));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(MobileUpdate, WithoutThePermissionItAsksAndFallsBackOrWaitsForASecondTap) {
  struct Case {
    const char* what;
    // The last two cases differ only in the second answer: still false sends the update to the
    // browser, true waits for another tap.
    std::vector<bool> canInstall;
    bool toSettings;
    std::optional<std::string> message;
    bool browser;
  } cases[] = {
      {"browser chosen", {false}, false, std::nullopt, true},
      {"settings do not open", {false, false}, true, "这台手机打不开该设置页,已改用浏览器下载", true},
      {"allowed in the settings", {false, true}, true, "授权后请再点一次「立即更新」", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    canInstall = c.canInstall;
    goToSettings = c.toSettings;
    auto s = state(release());
    runToEnd(s);
    EXPECT_EQ(s->message(), c.message);
    EXPECT_EQ(opened.size(), c.browser ? 1u : 0u);
    EXPECT_TRUE(downloads.empty());
  }
  EXPECT_EQ(permissionDialogs, 3);
}

TEST_F(MobileUpdate, ARefusedInstallIsRetriedInTheForegroundAndAClosedDialogKeepsTheFile) {
  installFails = true;
  statuses = {{{"status", "done"}}};
  auto s = state(release());
  runToEnd(s);
  EXPECT_EQ(s->message(), "已经下好了(校验通过),但现在装不了:手机息屏或 App 在后台时,系统不让弹安装界面。回到这一页点「立即安装」即可,不用重新下载。");
  installFails = false;
  // Going to hidden first makes resumed a real change, the moment at which the refused install is
  // tried again.
  lifecycle::state().set(lifecycle::State::hidden);
  lifecycle::state().set(lifecycle::State::resumed);
  ASSERT_TRUE(test_loop::runUntil([&] { return installed.size() == 2; }));
  // The attempt is recorded before its reply is sent, so the loop needs a little longer for the
  // state to clear the message.
  test_loop::spin(20ms);
  EXPECT_FALSE(s->message());

  // Closed while the system downloads: the poll goes on, the file is verified and kept,
  // nothing is installed and no browser opens.
  g_remove((folder + "/corvane-1.4.2.apk").c_str());
  // With the stored package removed above, the new state has to download again. The running
  // replies keep the poll going past the unmount.
  statuses = {{{"status", "running"}}, {{"status", "running"}}, {{"status", "done"}}};
  auto closing = state(release());
  Task<void> t = closing->run();
  // The id is awaited so that the dialog closes after the system has taken the download, not
  // before it began.
  ASSERT_TRUE(test_loop::runUntil([&] { return closing->downloadId().has_value(); }));
  closing->unmount();
  for (int i = 0; i < 20 && !t.done(); ++i) {
    test_loop::spin(5ms);
    kv_clock::advance(400ms);
  }
  ASSERT_TRUE(t.done());
  // An empty script proves that the poll read all three replies, up to done, even though the
  // dialog was closed.
  EXPECT_TRUE(statuses.empty());
  EXPECT_TRUE(g_file_test((folder + "/corvane-1.4.2.apk").c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_EQ(installed.size(), 2u);
  EXPECT_TRUE(opened.empty());
}

}  // namespace
