/*
 * Shows one platform announcement at a time in a sliding banner and stores which ones were closed.
 * The state's shown_ drives it: _load() fills it once, _dismiss() empties it, and both emit
 * changed, on which the banner's redraw() either collapses or rebuilds its content from shown().
 * The banner connects to changed before it starts the load, and its destructor unmounts the state
 * so that a load still waiting does not announce anything to a banner that is gone.
 */
#include "shared/service/announcement_banner.h"

#include <algorithm>

#include "runtime/prefs.h"
#include "shared/client/api_client.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/motion.h"
#include "shared/kit/page_kit.h"

using namespace page_kit;
using namespace kit_bits;

AnnouncementBannerState::AnnouncementBannerState(ApiClient& api, prefs::Store& prefs, std::string audience)
    : api_(api), prefs_(prefs), audience_(std::move(audience)) {}

Task<void> AnnouncementBannerState::_load() {
  // The coroutine holds its own reference, so the state outlives the banner for as long as the
  // request is pending.
  auto self = shared_from_this();
  std::vector<models::PlatformAnnouncement> all;
  try {
    ApiClient api = api_.within(cancelScope());
    Task<std::vector<models::PlatformAnnouncement>> call = api.announcements();
    all = co_await call;
  } catch (...) {
    co_return;  // silent: the banner shows nothing
  }
  // The banner may have been destroyed during the await; past this point prefs_ is read and
  // changed is emitted, so an unmounted state must stop here.
  if (all.empty() || !mounted()) co_return;
  const auto dismissed = prefs_.getStringList(announcement_banner::kDismissedKey).value_or(prefs::StringList{});
  for (auto& a : all) {
    // Ids are stored as decimal text, so 42 is compared as "42". The server's order decides which
    // of several open announcements comes first.
    if (std::find(dismissed.begin(), dismissed.end(), std::to_string(a.id)) != dismissed.end()) continue;
    shown_ = std::move(a);
    changed.emit();
    break;
  }
}

void AnnouncementBannerState::_dismiss() {
  // The close button stays on screen while the banner slides shut, so a second tap can arrive; it
  // finds nothing shown and stores no second id.
  if (!shown_) return;
  // Copied first, because the reset destroys the announcement that holds it.
  const int64_t id = shown_->id;
  shown_.reset();
  changed.emit();
  auto list = prefs_.getStringList(announcement_banner::kDismissedKey).value_or(prefs::StringList{});
  list.push_back(std::to_string(id));
  // New ids go to the end, so the oldest are at the front. With 20 stored and one added the size
  // is 21, end() - 20 is the second entry, and just the first is erased.
  if (list.size() > announcement_banner::kKeepDismissed)
    list.erase(list.begin(), list.end() - announcement_banner::kKeepDismissed);
  prefs_.setStringList(announcement_banner::kDismissedKey, list);
}

namespace {

const KvColor kAmber{0xA6, 0x76, 0x3E, 255};

}  // namespace

AnnouncementBanner::AnnouncementBanner(std::string audience, ApiClient& api, prefs::Store& prefs)
    : state_(std::make_shared<AnnouncementBannerState>(api, prefs, std::move(audience))) {
  get_style_context()->add_class("announcement-banner");
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  add(holder_);
  state_->changed.connect([this] { redraw(); });
  show_all();
  detach(state_->_load());
}

AnnouncementBanner::~AnnouncementBanner() { state_->unmount(); }

void AnnouncementBanner::redraw() {
  // Set on every redraw, before the reveal changes, so that the current motion setting applies to
  // this slide; 0 makes the change immediate.
  set_transition_duration(motion::off(*this) ? 0 : 200);
  const auto& a = state_->shown();
  if (!a) {
    // Hidden at once; the content goes when the slide has ended.
    set_reveal_child(false);
    return;
  }
  auto* r = row(8);
  auto* icon = make<KvIcon>("campaign", 18, kAmber);
  icon->set_valign(Gtk::ALIGN_START);
  r->pack_start(*icon, false, false);
  auto* texts = column(2);
  KvLabel* title = text(a->title, 13, kAmber, 600);
  title->set_xalign(0);
  title->set_line_wrap(true);
  texts->pack_start(*title, false, false);
  if (!a->content.empty()) {
    TextStyle st = brand::kvSans(12, {KvRole::secondary});
    st.height = 1.4;
    auto* body = make<KvLabel>(a->content, st);
    body->set_xalign(0);
    body->set_line_wrap(true);
    texts->pack_start(*body, false, false);
  }
  r->pack_start(*texts, true, true);
  auto* close = make<KvTap>([this] { state_->_dismiss(); });
  close->add(*make<KvIcon>("close", 16, KvRole::tertiary));
  close->set_tooltip_text("关闭");
  close->get_style_context()->add_class("announcement-close");
  close->set_valign(Gtk::ALIGN_START);
  r->pack_start(*close, false, false);
  padded(*r, 12, 10);
  Framed::Look look;
  look.radius = 12;
  look.fill = kAmber;
  look.fillOpacity = 0.08;
  look.line = kAmber;
  look.lineOpacity = 0.25;
  auto* box = make<Framed>(*r, look);
  box->set_margin_start(16);
  box->set_margin_end(16);
  box->set_margin_top(8);
  box->set_margin_bottom(4);
  // The content is in place before the reveal below, so the slide opens to the height of the new
  // announcement.
  replace(holder_, box, false);
  holder_.show_all();
  set_reveal_child(true);
}
