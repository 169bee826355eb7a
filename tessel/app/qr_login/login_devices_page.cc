/*
 * Shows the sign-ins held by LoginDevicesState and removes one after asking. The constructor draws
 * once, which gives the spinner, and then starts the load; from there each changed signal
 * schedules a redraw that rebuilds the whole content from the state. Removal is left to the state,
 * and the page only acts on its result, going back to the first page when this device was the one
 * removed.
 */
#include "app/qr_login/login_devices_page.h"

#include "runtime/navigator.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/page_kit.h"

using kit_bits::text;
using page_kit::make;

LoginDevicesPage::LoginDevicesPage(const PageContext& ctx)
    : KvPageScaffold(*page_kit::column(), KvPageOpts{.appBar = page_kit::backBar("已登录的网页和电脑")}),
      ctx_(ctx),
      state_(std::make_shared<LoginDevicesState>(ctx.api())) {
  get_style_context()->add_class("login-devices-page");
  content_ = page_kit::column(12);
  page_kit::padded(*content_, 16, 16);
  pull_ = pullScrolledBody(static_cast<Gtk::Box&>(body()), *content_, [this] { detach(reload()); });
  // Connected before the load starts, so its first change is not missed. The redraw is scheduled
  // and not run at once, since a change can come from a click on a button that the rebuild
  // destroys.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->snack.connect([ctx](const std::string& m) { ctx.snack(m, 4000); });
  redraw();
  detach(state_->load());
}

// Tasks still running hold the state themselves and check mounted(), so unmounting here is what
// stops them from going on for a page that is gone.
LoginDevicesPage::~LoginDevicesPage() { state_->unmount(); }

Task<void> LoginDevicesPage::reload() {
  Task<void> load = reloadUnderPull(state_, pull_);
  co_await std::move(load);
}

Gtk::Widget* LoginDevicesPage::row(const LoginDevicesState::Row& r) {
  auto* line = page_kit::row(12);
  line->property_margin() = 12;
  auto* icon = make<KvIcon>(r.desktop ? "desktop_windows" : "language", 22, KvRole::secondary);
  icon->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*icon, false, false);
  auto* words = page_kit::column(4);
  auto* title = text(r.title, 14, KvRole::ink, 400, 1);
  title->get_style_context()->add_class("login-device-name");
  words->pack_start(*title, false, false);
  auto* detail = text(r.detail, 12, KvRole::secondary, 400, 1);
  detail->get_style_context()->add_class("login-device-detail");
  words->pack_start(*detail, false, false);
  words->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*words, true, true);
  // r refers into redraw()'s local vector, which is gone by the time of a click, so the handler
  // keeps its own copy.
  auto* remove = kvButton("移除", "text", [this, r] { detach(this->remove(r)); });
  remove->get_style_context()->add_class("login-device-remove");
  // One step above application priority, so this red wins over button colours set at that
  // priority. It is taken from the palette when the row is built, so a rebuilt row follows the
  // current one.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button, button label { color: " + kv_style::paletteOf(*line).red.css() + "; }");
  remove->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  remove->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*remove, false, false);
  return line;
}

void LoginDevicesPage::redraw() {
  kvClear(*content_);
  const LoginDevicesState& s = *state_;
  // The error fills the page only while no list has been loaded; after that, a failed reload
  // leaves the old rows on show.
  if (!s.loaded()) {
    if (s.error()) {
      content_->pack_start(*make<KvError>(*s.error(), [this] { detach(state_->load()); }), true, true);
    } else {
      content_->pack_start(*page_kit::spinner(), true, true);
    }
    content_->show_all();
    return;
  }
  auto* note = text(LoginDevicesState::kNote, 12, KvRole::secondary);
  note->setStyle(brand::kvSans(12, {KvRole::secondary, 400, 1.6}));
  content_->pack_start(*note, false, false);
  const std::vector<LoginDevicesState::Row> rows = s.rows();
  if (rows.empty()) {
    auto* empty = text(LoginDevicesState::kEmpty, 13, KvRole::secondary);
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->get_style_context()->add_class("login-devices-empty");
    content_->pack_start(*empty, false, false);
  } else {
    std::vector<Gtk::Widget*> tiles;
    for (const auto& r : rows) tiles.push_back(row(r));
    content_->pack_start(*make<KvEntryGroup>(tiles), false, false);
  }
  if (const std::string idle = s.idleNote(); !idle.empty()) {
    auto* l = text(idle, 11, KvRole::tertiary);
    l->get_style_context()->add_class("login-devices-idle");
    content_->pack_start(*l, false, false);
  }
  content_->show_all();
}

// The page can be destroyed while the question or the request is open, so the row comes by value
// and the state and context are copied to locals. Past the first await only these are used, not
// the page's members.
Task<void> LoginDevicesPage::remove(LoginDevicesState::Row r) {
  std::shared_ptr<LoginDevicesState> state = state_;
  const PageContext ctx = ctx_;
  auto* body = text(LoginDevicesState::askText(r), 14, KvRole::secondary);
  body->set_size_request(300, -1);
  Task<std::optional<bool>> asking = ctx.ask(LoginDevicesState::askTitle(r), *body, "再想想", "移除");
  const std::optional<bool> yes = co_await std::move(asking);
  // An empty answer counts as no, just like false.
  if (yes != true || !state->mounted()) co_return;
  Task<LoginDevicesState::Removed> removing = state->remove(r);
  const LoginDevicesState::Removed done = co_await std::move(removing);
  // A failure is reported through the state's snack signal and a reload through changed, so only
  // signedOut leaves something to do here.
  if (done != LoginDevicesState::Removed::signedOut || !state->mounted()) co_return;
  ctx.snack(LoginDevicesState::kSignedOut, 4000);
  ctx.navigator().popUntilFirst();
}

namespace login_devices_page {
void open(const PageContext& ctx) { detach(ctx.push(make<LoginDevicesPage>(ctx), "/settings/login-devices")); }
}  // namespace login_devices_page
