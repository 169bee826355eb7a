// The four-tab home on screen: a bar, rail or extended rail by width, each tab built on its
// first visit and kept; the address chip and "+" over the feed, support and settings over
// the profile; and the app-wide messages the services produce.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/home_args.h"
#include "app/home_state.h"

class KvLabel;
class KvNavScaffold;

class HomePage : public Gtk::Box {
 public:
  // The home's calls into the areas are the `home` entries of the context's table.
  explicit HomePage(const PageContext& ctx);
  ~HomePage() override;

  HomeState& state() { return *state_; }
  KvNavScaffold& scaffold() { return *scaffold_; }
  // The body of a tab once it was built, else null.
  Gtk::Widget* tabBody(int id) const;
  // The call pill while it shows.
  Gtk::Widget* callPill() const { return pill_; }

  // The actions of the app bars and the profile, as their taps run them.
  void pickDeliveryAddress();
  void compose();
  void openSupport();
  void openSettings();
  void openOrders(OrderFilter filter, std::optional<std::string> channel);

 private:
  void redraw();
  void buildVisited();
  Gtk::Widget* buildTab(int id);
  Gtk::Widget* feedBar();
  Gtk::Widget* profileBar();
  void showBar();
  // Pushes `page` on the app's navigator.
  void open(Gtk::Widget* page);
  void showSanction(const SanctionNotice& n);
  void presentCall();
  void onCall();
  void presentQrConfirm(const Destinations::Home::Json& request);
  void onSignedOutRemotely();
  void onIncomingShare();

  static Task<void> pickAddress(std::shared_ptr<HomeState> state, HomePage* page);
  static Task<void> runCompose(std::shared_ptr<HomeState> state, HomePage* page);
  static Task<void> supportAfterSignIn(std::shared_ptr<HomeState> state, HomePage* page);
  static Task<void> sendShare(std::shared_ptr<HomeState> state, HomePage* page);

  PageContext ctx_;
  std::shared_ptr<HomeState> state_;
  KvNavScaffold* scaffold_ = nullptr;
  Gtk::Stack* bodies_ = nullptr;
  Gtk::Box* bar_ = nullptr;
  Gtk::Widget* feedBar_ = nullptr;
  Gtk::Widget* profileBar_ = nullptr;
  KvLabel* chip_ = nullptr;
  Gtk::Widget* pill_ = nullptr;
  bool shareBusy_ = false;
  bool building_ = false;
  bool firstDraw_ = true;
};

namespace home_theme {
// The immersive theme: the dark palette under ".kv-immersive", the navigation's icons and
// labels white when selected and white at 55 % otherwise.
std::string immersiveCss(double textScale);
// Puts it on the screen once; it follows the text scale.
void install();
}  // namespace home_theme
