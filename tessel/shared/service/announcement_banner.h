// The platform's announcement in the merchant feed's header: the first one the user has
// not closed; closing it remembers its id on the device (the newest 20).
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/models/service_models.h"

class ApiClient;
namespace prefs {
class Store;
}

namespace announcement_banner {

inline constexpr const char* kDismissedKey = "dismissed_announcement_ids";
inline constexpr size_t kKeepDismissed = 20;

}  // namespace announcement_banner

class AnnouncementBannerState : public ScreenState {
 public:
  AnnouncementBannerState(ApiClient& api, prefs::Store& prefs, std::string audience);
  const std::optional<models::PlatformAnnouncement>& shown() const { return shown_; }
  // The client asks for the users' announcements, the one audience the feed passes.
  const std::string& audience() const { return audience_; }
  // One load: the first announcement whose id is not among the closed ones.
  Task<void> _load();
  // Hides the one shown at once, then stores its id.
  void _dismiss();

 private:
  ApiClient& api_;
  prefs::Store& prefs_;
  std::string audience_;
  std::optional<models::PlatformAnnouncement> shown_;
};

// The banner: takes no space until an announcement is shown; height changes slide.
class AnnouncementBanner : public Gtk::Revealer {
 public:
  AnnouncementBanner(std::string audience, ApiClient& api, prefs::Store& prefs);
  ~AnnouncementBanner() override;
  const AnnouncementBannerState& state() const { return *state_; }

 private:
  void redraw();
  std::shared_ptr<AnnouncementBannerState> state_;
  Gtk::Box holder_{Gtk::ORIENTATION_VERTICAL};
};
