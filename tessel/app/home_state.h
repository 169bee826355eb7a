// The four-tab home behind the start-up gates, and the place where the app-wide services
// start, follow the sign-in state and stop. Tabs are built on their first visit and kept.
// No GTK: the page draws it and carries out what it asks for on screen.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/destinations.h"
#include "app/home_args.h"
#include "runtime/screen_state.h"
#include "shared/models/place_models.h"

class ApiClient;

struct HomeTab {
  int id;
  const char* copyKey;  // the remote copy's name for the label
  const char* label;    // the built-in label
  const char* icon;
  const char* selectedIcon;
};

// A sanction notice as a snackbar: its text, its action and the sanction it opens.
struct SanctionNotice {
  std::string text;
  std::string action;
  std::optional<int64_t> sanctionId;
  bool operator==(const SanctionNotice&) const = default;
};

class HomeState : public ScreenState {
 public:
  using Json = nlohmann::ordered_json;

  HomeState(ApiClient& client, Destinations::Home& hooks);
  ~HomeState() override;

  static const HomeTab& tab(int id);
  // The tab's label, as the server names it.
  static std::string labelOf(int id);
  static SanctionNotice sanctionNotice(const Json& notice);

  ApiClient& client() const { return client_; }
  Destinations::Home& hooks() const { return hooks_; }

  // ---- tabs
  int currentTab() const { return current_; }
  const std::set<int>& visited() const { return visited_; }
  // The current tab's position among the shown ones, 0 when it is not among them.
  int selectedPosition() const;
  // A navigation item was selected: the tab at that position, built from now on.
  void select(int position);
  // The content's maximum width: 1080 on the feed and the video tab, 720 on the others.
  int maxWidth() const { return current_ <= 1 ? 1080 : 720; }
  // The video tab shows its immersive feed.
  bool immersive() const;
  // The chat item's badge.
  int64_t chatBadge() const;

  // ---- the address chip
  const std::optional<models::Address>& deliveryAddress() const { return address_; }
  std::string chipText() const;
  void setDeliveryAddress(models::Address a);
  // From the merchant feed.
  void placeName(std::string name, bool failed);
  void useCurrentLocation();
  sigc::signal<void()> addressChanged;
  std::shared_ptr<FeedKey> feedKey() const { return feedKey_; }

  // ---- life
  // The start-up steps (the page runs the update check after its first frame).
  void start();
  // Starts or stops the per-user services; at start and on every sign-in change.
  void syncChat();
  // The closing steps; the page calls it as it goes. Unmounts.
  void dispose();

  // ---- what the page carries out on screen
  sigc::signal<void(const std::string&)> snack;  // chat messages and music notices
  sigc::signal<void(const SanctionNotice&)> sanction;
  sigc::signal<void()> presentCall;
  sigc::signal<void()> callChanged;
  sigc::signal<void(const Json&)> presentQrConfirm;
  sigc::signal<void()> signedOutRemotely;  // after the counter was raised
  sigc::signal<void()> sharePending;
  // The slot above the navigation changed.
  sigc::signal<void()> aboveNavChanged;

 private:
  void onCopy();
  Destinations::Home::Owner owner() const { return this; }

  ApiClient& client_;
  Destinations::Home& hooks_;
  int current_ = 0;
  std::set<int> visited_{0};
  std::optional<models::Address> address_;
  std::string here_;
  bool locationFailed_ = false;
  std::shared_ptr<FeedKey> feedKey_ = std::make_shared<FeedKey>();
  bool started_ = false;
  // In the order the closing steps drop them.
  sigc::connection copy_, slot_, badgeUnread_, badgeExtra_, immersive_, authTick_, toasts_, sanctions_, call_, share_;
};
