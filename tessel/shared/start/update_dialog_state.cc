/*
 * Takes a mobile update from the button press to the system installer, or to the browser when the
 * app cannot do it itself. run() chooses the path; downloadAndInstall() gets a verified package
 * from download() and passes it to installPackage(). Failures inside download() travel as
 * exceptions, become dialog text in downloadAndInstall() and end in the browser. The optionals
 * progress_, downloadId_, packageFile_ and message_ carry the state, and the text getters derive
 * what is shown from which of them are set. The dialog may close during a wait, so coroutines hold
 * a reference to the object and check mounted() before drawing.
 */
#include "shared/start/update_dialog_state.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cmath>
#include <stdexcept>

#include "apk_installer/apk_installer.h"
#include "runtime/channel.h"
#include "runtime/lifecycle.h"
#include "runtime/timer.h"
#include "shared/client/api_errors.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPoll = 400ms;

// A failure of the in-app path, with the text the dialog shows.
class UpdateFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Our own failures carry the dialog's text; anything else (a library's or the system's
// English) is logged and shown as a plain download failure.
std::string messageOf(const std::exception& e) {
  if (const auto* p = dynamic_cast<const channel::PlatformError*>(&e)) return p->message;
  if (dynamic_cast<const UpdateFailure*>(&e)) return e.what();
  if (const auto* a = dynamic_cast<const ApiException*>(&e)) return a->message;
  g_debug("update: %s", e.what());
  return "下载失败";
}

// Carries one GIO load result to a waiting coroutine. callback() deletes the object, so sha256Of()
// must take its copy of done before the load starts.
struct LoadResult {
  Completer<std::optional<std::string>> done;
  static void callback(GObject* file, GAsyncResult* res, gpointer data) {
    auto* self = static_cast<LoadResult*>(data);
    char* contents = nullptr;
    gsize length = 0;
    if (g_file_load_contents_finish(G_FILE(file), res, &contents, &length, nullptr, nullptr)) {
      std::string bytes(contents, length);
      g_free(contents);
      self->done.complete(std::optional<std::string>(std::move(bytes)));
    } else {
      self->done.complete(std::optional<std::string>());
    }
    delete self;
  }
};

// The lower-case hexadecimal SHA-256 of the file, read off the main loop's back; none
// when it cannot be read.
Task<std::optional<std::string>> sha256Of(std::string path) {
  auto* load = new LoadResult();
  Completer<std::optional<std::string>> done = load->done;
  GFile* file = g_file_new_for_path(path.c_str());
  g_file_load_contents_async(file, nullptr, LoadResult::callback, load);
  g_object_unref(file);
  const std::optional<std::string> bytes = co_await done;
  if (!bytes) co_return std::nullopt;
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes->data()),
                                           bytes->size());
  std::string out(hex);
  g_free(hex);
  co_return out;
}

// Whether the app may install now; a failed question is a no.
Task<bool> mayInstall() {
  try {
    co_return co_await ApkInstaller::canInstall();
  } catch (const std::exception& e) {
    g_debug("update: canInstall failed: %s", e.what());
  }
  co_return false;
}

bool isFile(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); }

// Deletes every entry of the folder; a failing deletion is passed over.
void emptyFolder(const std::string& dir) {
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (d == nullptr) return;
  while (const char* name = g_dir_read_name(d)) {
    gchar* full = g_build_filename(dir.c_str(), name, nullptr);
    g_remove(full);
    g_free(full);
  }
  g_dir_close(d);
}

}  // namespace

UpdateDialogState::UpdateDialogState(update_checker::MobileRelease release, bool inApp, std::string packageDir)
    : release_(std::move(release)), inApp_(inApp), packageDir_(std::move(packageDir)) {
  // Back in the foreground: the system may have refused the installer while the screen
  // was off or the app was behind another one.
  lifecycle_ = lifecycle::state().listen([this] {
    // Needs a verified package and an earlier request to install. installWanted_ is set in
    // downloadAndInstall() and not cleared, so each return to the foreground tries again.
    if (!mounted() || !lifecycle::foreground() || !packageFile_ || !installWanted_) return;
    detach(installPackage());
  });
}

// The listener captured a bare this, so it must not outlive the object.
UpdateDialogState::~UpdateDialogState() { lifecycle_.disconnect(); }

std::string UpdateDialogState::title() const { return "发现新版本 v" + release_.version; }

std::string UpdateDialogState::progressText() const {
  const long n = std::lround(progress_.value_or(0) * 100);
  // Closing is offered only once the system has given a download id; before that the transfer is
  // not known to run on its own. A share of 0.424 shows as 42%.
  if (downloadId_) return "正在后台下载 " + std::to_string(n) + "% · 可以关掉这一页,下载不受影响";
  return "正在下载 " + std::to_string(n) + "%";
}

// The order matters: after a failed install both message_ and packageFile_ are set, and the
// message must win.
UpdateDialogState::StatusLine UpdateDialogState::statusLine() const {
  if (message_) return {*message_, true};
  if (packageFile_) return {"安装包已下好并校验通过,点「立即安装」即可(无需卸载)。", false};
  if (inApp_) return {"下载完成后会自动打开安装,覆盖安装即可(无需卸载)。", false};
  return {"点击更新后在浏览器下载,下载完成直接安装即可(无需卸载)。", false};
}

std::optional<std::string> UpdateDialogState::dismissLabel() const {
  // No button for a forced release, nor while progress_ is set without an id: before the system
  // accepts the download, and again while the finished file is verified.
  if (release_.force || (progress_ && !downloadId_)) return std::nullopt;
  return progress_ ? "后台下载" : "稍后再说";
}

std::string UpdateDialogState::runLabel() const {
  if (progress_) return "下载中…";
  return packageFile_ ? "立即安装" : "立即更新";
}

bool UpdateDialogState::plainFileName(std::string_view name) {
  // Both dot names consist of allowed characters, so the loop alone would let them pass. "1.4.2"
  // is plain, "1.4/2" is not.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (!g_ascii_isalnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::string UpdateDialogState::packagePath() const {
  gchar* full = g_build_filename(packageDir_.c_str(), ("corvane-" + release_.version + ".apk").c_str(), nullptr);
  std::string out(full);
  g_free(full);
  return out;
}

void UpdateDialogState::redraw() {
  if (mounted()) changed.emit();
}

void UpdateDialogState::setMessage(std::optional<std::string> m) {
  if (!mounted()) return;
  message_ = std::move(m);
  changed.emit();
}

Task<void> UpdateDialogState::run() {
  auto self = shared_from_this();
  if (!inApp_ || !plainFileName(release_.version)) {
    // The version names the package file: anything but a plain name goes to the browser.
    co_await fallbackToBrowser(std::nullopt);
    co_return;
  }
  if (co_await mayInstall()) {
    co_await downloadAndInstall();
    co_return;
  }
  if (!mounted()) co_return;
  bool toSettings = false;
  if (askInstallPermission) toSettings = co_await askInstallPermission();
  // A yes from the dialog only means the user chose the settings, so the permission is asked for
  // again.
  if (!toSettings) {
    co_await fallbackToBrowser(std::nullopt);
  } else if (!co_await mayInstall()) {
    co_await fallbackToBrowser("这台手机打不开该设置页,已改用浏览器下载");
  } else {
    setMessage("授权后请再点一次「立即更新」");
  }
}

Task<void> UpdateDialogState::downloadAndInstall() {
  auto self = shared_from_this();
  installWanted_ = true;
  if (packageFile_) {
    co_await installPackage();
    co_return;
  }
  // An old message would hide the new status line, and a set progress_ turns runEnabled() off
  // until the download ends.
  message_.reset();
  progress_ = 0.0;
  redraw();
  std::optional<std::string> path;
  std::optional<std::string> failure;
  try {
    path = co_await download();
  } catch (const std::exception& e) {
    // A handler cannot contain co_await, so the text is kept and the browser opened after it.
    failure = messageOf(e);
  }
  // With the dialog closed nothing is installed; a verified file stays on disk, where the next
  // download() finds it.
  if (!mounted()) co_return;
  progress_.reset();
  if (failure) {
    co_await fallbackToBrowser(*failure + ",已改用浏览器下载");
    co_return;
  }
  packageFile_ = path;
  redraw();
  co_await installPackage();
}

Task<std::string> UpdateDialogState::download() {
  auto self = shared_from_this();
  g_mkdir_with_parents(packageDir_.c_str(), 0700);
  const std::string path = packagePath();
  if (isFile(path)) {
    const std::optional<std::string> digest = co_await sha256Of(path);
    // A file of the right name may be incomplete or outdated, so only a matching digest lets it be
    // reused.
    if (digest && !release_.sha256.empty() && *digest == release_.sha256) co_return path;
  }
  emptyFolder(packageDir_);
  co_return co_await downloadInBackground(path);
}

Task<std::string> UpdateDialogState::downloadInBackground(std::string path) {
  auto self = shared_from_this();
  gchar* base = g_path_get_basename(path.c_str());
  std::string fileName(base);
  g_free(base);
  // Only the bare name is passed on, so packageDir_ has to be the folder the download manager
  // writes to; otherwise the isFile() check below fails.
  const int64_t id = co_await ApkInstaller::download(release_.url, fileName, "Corvane v" + release_.version);
  downloadId_ = id;
  redraw();
  // The poll goes on after the dialog closed: the finished file is verified and kept for
  // the next attempt.
  for (;;) {
    // status stays empty when the query throws, which is why the tests below look at failure
    // first.
    std::optional<ApkDownloadStatus> status;
    std::optional<std::string> failure;
    try {
      status = co_await ApkInstaller::downloadStatus(id);
    } catch (const std::exception& e) {
      failure = messageOf(e);
    }
    if (!failure && status->status == "failed") failure = "下载失败(系统错误码 " + std::to_string(status->reason) + ")";
    if (!failure && status->status == "gone") failure = "下载被取消了";
    if (failure) {
      downloadId_.reset();
      throw UpdateFailure(*failure);
    }
    if (status->status == "done") break;
    progress_ = status->fraction().value_or(0.0);
    redraw();
    co_await timer::sleep(kPoll);
  }
  downloadId_.reset();
  if (!isFile(path)) throw UpdateFailure("下载完了却找不到安装包");
  co_await verify(path);
  co_return path;
}

Task<void> UpdateDialogState::verify(std::string path) {
  const std::optional<std::string> digest = co_await sha256Of(path);
  // An empty expected digest never matches.
  if (!digest || release_.sha256.empty() || *digest != release_.sha256) {
    // Deleted so that the next attempt downloads afresh. The comparison is by exact text, so
    // release_.sha256 has to be lower-case hexadecimal.
    g_remove(path.c_str());
    throw UpdateFailure("安装包校验不通过(可能被篡改或下载不完整)");
  }
}

Task<void> UpdateDialogState::installPackage() {
  auto self = shared_from_this();
  if (!packageFile_) co_return;
  bool ok = true;
  try {
    co_await ApkInstaller::install(*packageFile_);
  } catch (const std::exception& e) {
    g_debug("update: install failed: %s", e.what());
    ok = false;
  }
  // packageFile_ is kept on failure, so both the button and the listener can retry without a
  // download.
  if (ok) {
    setMessage(std::nullopt);
  } else {
    setMessage("已经下好了(校验通过),但现在装不了:手机息屏或 App 在后台时,系统不让弹安装界面。回到这一页点「立即安装」即可,不用重新下载。");
  }
}

Task<void> UpdateDialogState::fallbackToBrowser(std::optional<std::string> message) {
  auto self = shared_from_this();
  // None leaves the current message in place, whereas setMessage(std::nullopt) would clear it.
  if (message) setMessage(std::move(message));
  co_await update_checker::openReleasePage(release_.url);
}
