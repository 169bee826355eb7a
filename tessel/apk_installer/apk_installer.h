// The client side of the installer plugin ("corvane/apk_installer"): on Android the
// system's download manager and package installer; on this desktop build no native side
// exists, and the operations answer as a platform without in-app installation.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/task.h"

// The state of one system download.
struct ApkDownloadStatus {
  std::string status;  // "done", "failed", "gone"; anything else: still running
  int64_t soFar = 0;
  int64_t total = 0;
  int64_t reason = 0;  // the system's failure code
  std::string path;    // not used by the client

  // soFar ÷ total clamped to 0..1; none while the total is unknown (below 1).
  std::optional<double> fraction() const;
  // A missing reply or status reads "gone"; numbers are truncated; missing ones are 0.
  static ApkDownloadStatus fromReply(const nlohmann::json& reply);
};

class ApkInstaller {
 public:
  static constexpr const char* kChannel = "corvane/apk_installer";

  // Whether the app may install packages now (false on this desktop).
  static Task<bool> canInstall();
  // Starts a system download of `url`, saved as `fileName` in the package folder and shown
  // under `title`; the download's id. Fails (channel::PlatformError) on this desktop.
  static Task<int64_t> download(std::string url, std::string fileName, std::string title);
  static Task<ApkDownloadStatus> downloadStatus(int64_t id);
  // Hands the package at `path` to the system installer. Fails on this desktop.
  static Task<void> install(std::string path);

  // The folder the system download manager saves packages in: "apk" under the app's own
  // storage folder.
  static std::string packageFolder();

  // Whether a native side serves the channel (false on this desktop).
  static bool nativeSide();
#ifdef KV_TEST_HOOKS
  static void setNativeSideForTests(bool on);
#endif
};
