// The state of the mobile update dialog: download the package through the system's
// download manager, verify its SHA-256, hand it to the system installer, and fall back
// to the browser at every step the app cannot do itself. No GTK: the dialog draws it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/start/update_checker.h"

class UpdateDialogState : public ScreenState {
 public:
  // `inApp`: this platform downloads and installs in the app (Android). `packageDir`:
  // where the system download manager puts the package.
  UpdateDialogState(update_checker::MobileRelease release, bool inApp, std::string packageDir);
  ~UpdateDialogState() override;

  // The second dialog, "需要允许安装应用": true for "去设置"; false for "用浏览器下载" or a
  // dismissal. The dialog fills it; unset counts as false.
  std::function<Task<bool>()> askInstallPermission;

  const update_checker::MobileRelease& release() const { return release_; }
  bool inApp() const { return inApp_; }
  // None: no download runs; 0: started, size unknown; else the share downloaded.
  const std::optional<double>& progress() const { return progress_; }
  const std::optional<std::string>& message() const { return message_; }
  // A downloaded package that passed verification.
  const std::optional<std::string>& packageFile() const { return packageFile_; }
  bool installWanted() const { return installWanted_; }
  const std::optional<int64_t>& downloadId() const { return downloadId_; }

  // What the dialog shows.
  std::string title() const;
  std::string progressText() const;
  struct StatusLine {
    std::string text;
    bool error = false;
  };
  StatusLine statusLine() const;
  // The text button ("后台下载" or "稍后再说"), when there is one.
  std::optional<std::string> dismissLabel() const;
  std::string runLabel() const;
  bool runEnabled() const { return !progress_; }

  // The filled button.
  Task<void> run();

  // A package file name may come from the server's version only when it is plain.
  static bool plainFileName(std::string_view name);
  // "<dir>/corvane-<version>.apk".
  std::string packagePath() const;

 private:
  Task<void> downloadAndInstall();
  Task<std::string> download();
  Task<std::string> downloadInBackground(std::string path);
  Task<void> verify(std::string path);
  Task<void> installPackage();
  Task<void> fallbackToBrowser(std::optional<std::string> message);
  void setMessage(std::optional<std::string> m);
  void redraw();

  update_checker::MobileRelease release_;
  bool inApp_;
  std::string packageDir_;
  std::optional<double> progress_;
  std::optional<std::string> message_;
  std::optional<std::string> packageFile_;
  bool installWanted_ = false;
  std::optional<int64_t> downloadId_;
  sigc::connection lifecycle_;
};
