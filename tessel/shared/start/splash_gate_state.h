// The splash at every launch: the built-in brand splash for 2.2 s, or the operational
// splash (a campaign picture with an optional title) that an earlier launch downloaded,
// with a skip button counting down. A launch never waits for the network: what it shows
// depends only on what earlier launches stored. No GTK: the gate draws it.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "runtime/timer.h"

namespace prefs {
class Store;
}

class SplashGateState : public ScreenState {
 public:
  using Json = nlohmann::json;

  static constexpr const char* kCfgKey = "splash_cfg";
  static constexpr const char* kImageKey = "splash_img_b64";
  static constexpr const char* kImageUrlKey = "splash_img_url";
  static constexpr auto kBrandTime = std::chrono::milliseconds(2200);
  static constexpr auto kConfigLimit = std::chrono::seconds(6);
  static constexpr auto kPictureLimit = std::chrono::seconds(15);
  static constexpr size_t kMaxPicture = 4 * 1024 * 1024;
  static constexpr int kDefaultCountdown = 3;

  struct Copy {
    std::string app;                    // the app's name on the splash endpoint
    std::string slogan;
    std::vector<std::string> taglines;  // one a day
  };

  // `origin`: the service's origin (the API client's).
  SplashGateState(prefs::Store& store, std::string origin, Copy copy);

  bool done() const { return done_; }
  // Both set: the operational splash.
  const std::optional<Json>& config() const { return config_; }
  const std::optional<std::string>& image() const { return image_; }  // the picture's bytes
  bool operational() const { return config_ && image_; }
  int countdown() const { return countdown_; }
  std::string title() const;
  std::string subtitle() const;
  const Copy& copy() const { return copy_; }
  // The tagline of today: the one at (day of the month) modulo their number.
  std::string tagline() const;
  // The skip button's text.
  std::string skipLabel() const { return "跳过 " + std::to_string(countdown_); }

  // Starts the 2.2 s, takes the stored splash when there is a usable one, and refreshes
  // it for the next launch in the background.
  void start();
  // Ends the splash (timer, skip, a tap on the brand splash); later calls do nothing.
  void finish();
  // The background download for the next launch; never fails (tests await it).
  Task<void> refreshForNextLaunch();
  // The refresh started by start(), while it runs.
  bool refreshing() const { return refreshing_; }

 private:
  // Takes the stored splash; false when there is none or it cannot be read or is over.
  bool takeStored();
  void tick();

  prefs::Store& store_;
  std::string origin_;
  Copy copy_;
  bool done_ = false;
  std::optional<Json> config_;
  std::optional<std::string> image_;
  int countdown_ = 0;
  timer::Handle finishTimer_;
  timer::Handle tickTimer_;
  bool refreshing_ = false;
};
