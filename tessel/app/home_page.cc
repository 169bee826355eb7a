/*
 * Draws the home's tabs, app bars and call pill from a HomeState and carries out what that state
 * asks for on screen. Taps and services change the state, its changed signal runs redraw, and
 * redraw builds newly visited tabs, then refreshes navigation, bar, chip and theme class. Work
 * that waits for sign-in or a picker runs in static coroutines that share ownership of the state
 * and ask mounted() after a wait, because the page may be destroyed meanwhile. The constructor
 * connects the signals before it starts the state, and the destructor disposes the state.
 */
#include "app/home_page.h"

#include "app/destinations.h"

#include <cstdio>

#include "app/app_main.h"
#include "app/home_compose.h"
#include "app/placeholder_page.h"
#include "app/session.h"
#include "runtime/navigator.h"
#include "runtime/overlay.h"
#include "runtime/text_scale.h"
#include "shared/client/api_client.h"
#include "shared/kit/app_slots.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"
#include "shared/models/place_models.h"
#include "shared/start/start_page.h"
#include "shared/start/update_checker.h"

namespace {

// A hook's page, or the placeholder of that name.
Gtk::Widget* orPlaceholder(Gtk::Widget* built, const std::string& name) {
  return built != nullptr ? built : placeholder_page::page(name);
}

std::string tabName(int id) { return "tab" + std::to_string(id); }

}  // namespace

// ---------------------------------------------------------------- the immersive theme

namespace home_theme {

std::string immersiveCss(double textScale) {
  const KvColors& dark = brand_palette::dark();
  const std::string white = KvColor::hex(0xFFFFFF).css();
  const std::string dim = KvColor::hex(0xFFFFFF).withAlpha(0.55).css();
  std::string css = brand::themeCss(dark, true, textScale, ".kv-immersive");
  css += ".kv-immersive { background-color: " + dark.page.css() + "; }\n";
  for (const char* nav : {".kv-navbar", ".kv-rail"}) {
    css += std::string(".kv-immersive ") + nav + " .kv-c-accent { color: " + white + "; }\n";
    css += std::string(".kv-immersive ") + nav + " .kv-c-secondary { color: " + dim + "; }\n";
  }
  return css;
}

void install() {
  // One provider serves every home of the process; it stays null when there is no screen yet, so a
  // later call tries again.
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (provider) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  provider = Gtk::CssProvider::create();
  // Runs now and on each text scale change, and load_from_data replaces the previous sheet. A
  // sheet that fails to parse is logged, so the error does not escape into the page's constructor
  // or the signal.
  auto load = [] {
    try {
      provider->load_from_data(immersiveCss(text_scale::factor().value()));
    } catch (const Glib::Error& e) {
      g_warning("immersive theme: %s", e.what().c_str());
    }
  };
  load();
  text_scale::factor().changed.connect(load);
  // One step above the application priority, so these rules beat providers added at that level
  // whatever their selectors.
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace home_theme

// ---------------------------------------------------------------- HomePage

HomePage::HomePage(const PageContext& ctx)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), ctx_(ctx), state_(std::make_shared<HomeState>(ctx.api(), ctx.dest().home)) {
  Destinations::Home& hooks = state_->hooks();
  get_style_context()->add_class("kv-home");
  home_theme::install();
  bodies_ = Gtk::make_managed<Gtk::Stack>();
  // Empty boxes hold the four names until buildVisited swaps in a real body on the first visit.
  for (int id = 0; id < 4; ++id) bodies_->add(*Gtk::make_managed<Gtk::Box>(), tabName(id));
  bar_ = Gtk::make_managed<Gtk::Box>();
  bar_->get_style_context()->add_class("kv-home-bar");
  // The navigation starts without items; the redraw below fills it. Its callback passes a position
  // among the shown tabs, not a tab id.
  scaffold_ = Gtk::make_managed<KvNavScaffold>(std::vector<KvNavItem>{}, 0, [this](int position) { state_->select(position); },
                                  *bodies_, bar_, app_slots::kvAboveNavSlot().value(), state_->maxWidth());
  pack_start(*scaffold_, true, true);

  HomeState& s = *state_;
  // Connected before start(), since a service may report while it is being started and a signal
  // without listeners is simply lost.
  s.changed.connect(sigc::mem_fun(*this, &HomePage::redraw));
  s.snack.connect([this](const std::string& text) { ctx_.overlay().showSnackbar(text); });
  s.sanction.connect(sigc::mem_fun(*this, &HomePage::showSanction));
  s.presentCall.connect(sigc::mem_fun(*this, &HomePage::presentCall));
  s.callChanged.connect(sigc::mem_fun(*this, &HomePage::onCall));
  s.presentQrConfirm.connect(sigc::mem_fun(*this, &HomePage::presentQrConfirm));
  s.signedOutRemotely.connect(sigc::mem_fun(*this, &HomePage::onSignedOutRemotely));
  s.sharePending.connect(sigc::mem_fun(*this, &HomePage::onIncomingShare));
  s.aboveNavChanged.connect([this] { scaffold_->setAboveNav(app_slots::kvAboveNavSlot().value()); });
  // Has to come before start(), which asks for the mini bar and puts it into the slot above the
  // navigation.
  if (hooks.musicBarContext) hooks.musicBarContext(ctx_);
  s.start();
  redraw();
  show_all();
  // The update check once the home is on screen.
  start_page::afterNextFrame(*this, [this] {
    detach(update_checker::checkForUpdate(*this, state_->client()));
  });
#ifdef KV_TEST_HOOKS
  // The start-up bench times the home's first frame from outside.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        if (firstDraw_) {
          firstDraw_ = false;
          std::printf("kv-test: home-first-frame\n");
          std::fflush(stdout);
        }
        return false;
      },
      false);
#endif
}

HomePage::~HomePage() {
  // The pill is pinned to the top overlay, not packed in this box, so it has to be taken down by
  // hand.
  if (pill_ != nullptr) {
    ctx_.top().overlay().unpin(*pill_);
    pill_ = nullptr;
  }
  // Unmounts the state, which tells coroutines and callbacks that still hold it not to touch the
  // page any more.
  state_->dispose();
}

Gtk::Widget* HomePage::tabBody(int id) const {
  if (!state_->visited().contains(id)) return nullptr;
  return bodies_->get_child_by_name(tabName(id));
}

void HomePage::redraw() {
  HomeState& s = *state_;
  buildVisited();
  std::vector<KvNavItem> items;
  // Only shown tabs get an item, so positions and ids can differ: with tabs 0, 2 and 3 shown, chat
  // has id 2 but position 1. The badge therefore goes by id.
  for (int id : app_main::homeTabsShown()) {
    const HomeTab& t = HomeState::tab(id);
    KvNavItem item{t.icon, t.selectedIcon, HomeState::labelOf(id)};
    if (id == 2) {
      item.badge = s.chatBadge();
      item.badgeColor = brand_palette::of(kv_style::isDark()).accent;
    }
    items.push_back(std::move(item));
  }
  scaffold_->setItems(std::move(items));
  scaffold_->setSelected(s.selectedPosition());
  scaffold_->setMaxWidth(s.maxWidth());
  bodies_->set_visible_child(tabName(s.currentTab()));
  showBar();
  if (chip_ != nullptr) chip_->setText(s.chipText());
  kv_style::setClass(*this, "kv-immersive", s.immersive());
}

void HomePage::buildVisited() {
  // A tab body may report to the home while it is being built (the feed its place name):
  // the redraw that follows must not build that tab a second time.
  if (building_) return;
  building_ = true;
  // Clears the flag on any way out, including an exception from a hook; otherwise no tab would be
  // built again.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{building_};
  for (int id : state_->visited()) {
    Gtk::Widget* slot = bodies_->get_child_by_name(tabName(id));
    // The class tells a finished body from the empty box, which is what keeps a tab's widget
    // across visits.
    if (slot != nullptr && slot->get_style_context()->has_class("kv-tab-body")) continue;
    Gtk::Widget* body = buildTab(id);
    body->get_style_context()->add_class("kv-tab-body");
    // A stack can only switch to a child that is itself visible.
    body->show();
    // The old box goes first so that the new body can take its name; two children of one name
    // would clash.
    if (slot != nullptr) delete slot;
    bodies_->add(*body, tabName(id));
  }
}

// A tab whose hook is unset, or returns null, gets a placeholder that bears the tab's label, so
// buildVisited still has a widget to add.
Gtk::Widget* HomePage::buildTab(int id) {
  HomeState& s = *state_;
  Destinations::Home& h = s.hooks();
  Gtk::Widget* built = nullptr;
  switch (id) {
    case 0:
      if (h.merchantFeed) {
        // The feed's report callbacks hold the state weakly: they do not keep it alive and do
        // nothing once it is gone.
        std::weak_ptr<HomeState> weak = state_;
        built = h.merchantFeed(MerchantFeedArgs{
            ctx_,
            s.client(),
            "food",
            [this]() -> const std::optional<models::Address>& { return state_->deliveryAddress(); },
            s.addressChanged,
            [weak](std::string name, bool failed) {
              if (auto st = weak.lock()) st->placeName(std::move(name), failed);
            },
            [weak] {
              if (auto st = weak.lock()) st->useCurrentLocation();
            },
            s.feedKey()});
      }
      break;
    case 1:
      if (h.videoTab) built = h.videoTab(ctx_);
      break;
    case 2:
      if (h.chatTab) built = h.chatTab(ctx_);
      break;
    case 3:
      if (h.profileView) {
        // The key is shared through the state, and openChannel is read at the tap, not now, so it
        // may be filled in after the profile was built.
        std::shared_ptr<FeedKey> key = s.feedKey();
        built = h.profileView(ProfileArgs{ctx_,
                                          s.client(),
                                          [key](const KvChannel& c) {
                                            if (key->openChannel) key->openChannel(c);
                                          },
                                          [this](OrderFilter f, std::optional<std::string> channel) {
                                            openOrders(f, std::move(channel));
                                          }});
      }
      break;
  }
  return built != nullptr ? built : placeholder_page::tab(HomeState::labelOf(id));
}

// ---------------------------------------------------------------- app bars

Gtk::Widget* HomePage::feedBar() {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("kv-appbar");
  bar->set_size_request(-1, 56);
  auto* chip = Gtk::make_managed<KvTap>([this] { pickDeliveryAddress(); });
  chip->get_style_context()->add_class("kv-address-chip");
  chip->get_style_context()->add_class("kv-r8");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->set_margin_start(8);
  row->set_margin_end(8);
  chip_ = Gtk::make_managed<KvLabel>(state_->chipText(), brand::kvSans(16, {KvRole::ink, 600, {}}));
  chip_->oneLine();
  row->pack_start(*chip_, false, true);
  row->pack_start(*Gtk::make_managed<KvLabel>("▾", brand::kvSans(13, {KvRole::secondary})), false, false);
  chip->add(*row);
  chip->set_valign(Gtk::ALIGN_CENTER);
  chip->set_margin_start(8);
  bar->pack_start(*chip, false, true);
  KvIconButtonOpts plus;
  plus.tooltip = "新建";
  plus.color = KvRole::ink;
  plus.size = 24;
  auto* add = Gtk::make_managed<KvIconButton>("add", [this] { compose(); }, plus);
  add->get_style_context()->add_class("kv-compose");
  add->set_margin_end(6);
  bar->pack_end(*add, false, false);
  bar->show_all();
  return bar;
}

Gtk::Widget* HomePage::profileBar() {
  KvIconButtonOpts support;
  support.tooltip = "联系平台客服";
  support.color = KvRole::ink;
  KvIconButtonOpts settings;
  settings.tooltip = "设置";
  settings.color = KvRole::ink;
  auto* bar = Gtk::make_managed<KvAppBar>("我的",
                             std::vector<Gtk::Widget*>{Gtk::make_managed<KvIconButton>("support_agent", [this] { openSupport(); }, support),
                                                       Gtk::make_managed<KvIconButton>("settings", [this] { openSettings(); }, settings)});
  bar->set_margin_end(6);
  bar->show_all();
  return bar;
}

// Makes a bar on the first visit to its tab and then only toggles visibility. On tab 3 the feed
// bar, if made, is hidden and the profile bar shown.
void HomePage::showBar() {
  const int tab = state_->currentTab();
  Gtk::Widget* want = nullptr;
  if (tab == 0) {
    if (feedBar_ == nullptr) feedBar_ = feedBar();
    want = feedBar_;
  } else if (tab == 3) {
    if (profileBar_ == nullptr) profileBar_ = profileBar();
    want = profileBar_;
  }
  for (Gtk::Widget* w : {feedBar_, profileBar_}) {
    if (w == nullptr) continue;
    if (w == want && w->get_parent() == nullptr) bar_->pack_start(*w, true, true);
    w->set_visible(w == want);
  }
  // Tabs 1 and 2 have no app bar.
  bar_->set_visible(want != nullptr);
}

// ---------------------------------------------------------------- actions

void HomePage::open(Gtk::Widget* page) {
  page->show();
  detach(ctx_.push(page));
}

void HomePage::pickDeliveryAddress() { detach(pickAddress(state_, this)); }

// Static, with the state as a shared_ptr, so that mounted() can still be asked after the page is
// gone. The page pointer is read only before the first wait.
Task<void> HomePage::pickAddress(std::shared_ptr<HomeState> state, HomePage* page) {
  // Copied into the coroutine's frame, as the page's own ctx_ may not outlive the waits.
  const PageContext ctx = page->ctx_;
  if (!co_await ctx.dest().account.ensureSignedIn(ctx) || !state->mounted()) co_return;
  std::optional<models::Address> picked = co_await ctx.dest().profile.pickAddress(ctx);
  if (picked && state->mounted()) state->setDeliveryAddress(std::move(*picked));
}

void HomePage::compose() { detach(runCompose(state_, this)); }

Task<void> HomePage::runCompose(std::shared_ptr<HomeState> state, HomePage* page) {
  const PageContext ctx = page->ctx_;
  const std::optional<HomeComposeAction> action = co_await home_compose::showHomeComposeSheet(*page, false);
  if (!action || !state->mounted()) co_return;
  Destinations& d = ctx.dest();
  // Scanning is the one action here that does not ask for a sign-in, so it leaves before that
  // check.
  if (*action == HomeComposeAction::scan) {
    d.calls.openQrScanner(ctx);
    co_return;
  }
  if (!co_await d.account.ensureSignedIn(ctx) || !state->mounted()) co_return;
  switch (*action) {
    case HomeComposeAction::card:
      d.profile.myCard(ctx);
      break;
    case HomeComposeAction::addContact:
      d.chatAdmin.addContact(ctx);
      break;
    case HomeComposeAction::group: {
      std::string title = "选择群成员";
      const std::optional<std::vector<int64_t>> members = co_await d.chatAdmin.pickContactsMulti(ctx, title, {});
      // An empty selection counts as cancelled. The picker is another wait, so mounted() is asked
      // again.
      if (!members || members->empty() || !state->mounted()) co_return;
      d.chatAdmin.newChat(ctx, "group", *members);
      break;
    }
    case HomeComposeAction::scan:
      break;
  }
}

void HomePage::openSupport() { detach(supportAfterSignIn(state_, this)); }

Task<void> HomePage::supportAfterSignIn(std::shared_ptr<HomeState> state, HomePage* page) {
  const PageContext ctx = page->ctx_;
  if (!co_await ctx.dest().account.ensureSignedIn(ctx) || !state->mounted()) co_return;
  ctx.dest().afterSale.support(ctx, "");
}

void HomePage::openSettings() { ctx_.dest().profile.settings(ctx_); }

void HomePage::openOrders(OrderFilter filter, std::optional<std::string> channel) {
  ctx_.dest().orders.list(ctx_, filter, std::move(channel));
}

// ---------------------------------------------------------------- app-wide messages

void HomePage::showSanction(const SanctionNotice& n) {
  overlay::SnackOptions o;
  o.duration = std::chrono::milliseconds(8000);
  o.persist = true;
  o.actionLabel = n.action;
  // The snackbar may outlast the home, so its action asks the state before it uses the page.
  std::weak_ptr<HomeState> weak = state_;
  // Copied, because the notice is only a reference and the tap comes later.
  const std::optional<int64_t> id = n.sanctionId;
  o.onAction = [this, weak, id] {
    auto st = weak.lock();
    if (!st || !st->mounted()) return;
    ctx_.dest().profile.sanctions(ctx_, id);
  };
  ctx_.overlay().showSnackbar(n.text, std::move(o));
}

void HomePage::presentCall() {
  Destinations::Home& h = state_->hooks();
  // Both the signal and a tap on the pill lead here; a call page already on screen is not pushed a
  // second time. Without the callPageVisible hook it counts as not visible.
  if (!state_->mounted() || (h.callPageVisible && h.callPageVisible())) return;
  Gtk::Widget* page = orPlaceholder(h.callPage ? h.callPage() : nullptr, "通话");
  page->show();
  navigator::RouteOptions route;
  route.fullscreenDialog = true;
  detach(ctx_.top().navigator().push(page, route));
}

void HomePage::onCall() {
  // After the window's next frame, not the home's: a call is collapsed onto the page it
  // started from (a chat), which covers the home, and the pill is wanted right then.
  std::weak_ptr<HomeState> weak = state_;
  start_page::afterNextFrame(ctx_.top().overlay(), [this, weak] {
    auto state = weak.lock();
    if (!state || !state->mounted()) return;
    Destinations::Home& h = state_->hooks();
    // Wish and pill are compared: wanted without a pill pins one, unwanted with a pill removes it,
    // wanted with a pill repaints it, and neither does nothing. A repeated signal thus does not
    // pin a second pill.
    const bool wanted = h.callPillWanted && h.callPillWanted();
    overlay::Host& host = ctx_.top().overlay();
    if (wanted && pill_ == nullptr) {
      pill_ = h.callPill ? h.callPill([this] { presentCall(); }) : nullptr;
      if (pill_ != nullptr) host.pin(pill_, overlay::Corner::topCenter, 6);
    } else if (!wanted && pill_ != nullptr) {
      host.unpin(*pill_);
      pill_ = nullptr;
    } else if (wanted && pill_ != nullptr) {
      pill_->queue_draw();
    }
  });
}

void HomePage::presentQrConfirm(const Destinations::Home::Json& request) {
  if (!state_->mounted()) return;
  Destinations::Home& h = state_->hooks();
  Gtk::Widget* page = orPlaceholder(h.qrConfirmPage ? h.qrConfirmPage(state_->client(), request) : nullptr, "确认登录");
  page->show();
  detach(ctx_.top().navigator().push(page));
}

void HomePage::onSignedOutRemotely() {
  // Back to the home: every page above it, and every sheet and dialog, goes.
  const PageContext top = ctx_.top();
  overlay::Host& host = top.overlay();
  // A false from closeTop ends the loop too, so a modal that stays open cannot make it spin
  // forever.
  while (host.modalCount() > 0 && host.closeTop()) {
  }
  top.navigator().popUntilFirst();
  overlay::SnackOptions o;
  o.duration = std::chrono::milliseconds(4000);
  host.showSnackbar("这台设备已在手机上退出登录", std::move(o));
}

void HomePage::onIncomingShare() { detach(sendShare(state_, this)); }

Task<void> HomePage::sendShare(std::shared_ptr<HomeState> state, HomePage* page) {
  Destinations::Home& h = state->hooks();
  // Several signals may arrive for one share: shareBusy_ turns later ones away while a send is
  // running, and without a pending share nothing starts.
  if (!h.sharePending || !h.shareSendPending || !h.sharePending() || page->shareBusy_ || !state->mounted()) co_return;
  page->shareBusy_ = true;
  std::exception_ptr failure;
  try {
    co_await h.shareSendPending(page->ctx_);
  } catch (...) {
    // Held back so that the flag is lowered first; thrown at once, it would leave later shares
    // blocked.
    failure = std::current_exception();
  }
  // After the wait the page may be gone, and mounted() says whether its flag can still be written.
  if (state->mounted()) page->shareBusy_ = false;
  if (failure) std::rethrow_exception(failure);
}
