/*
 * Draws the sign-in panel by rebuilding all its children whenever the state signals a change.
 * Buttons call the state, the state changes its fields and signals, and redraw picks the loading,
 * one-click or code view from them. The widgets keep no sign-in data of their own, so whatever
 * must survive a redraw belongs in the state. Button handlers hold the state weakly, while running
 * sign-in coroutines hold it strongly.
 */
#include "app/qr_login/qr_login_panel.h"

#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_parts.h"
#include "shared/start/qr_code.h"

namespace {

// The alignment centres the text block and the justification centres its wrapped lines; both are
// needed. Breaking inside words keeps a long unbroken name from widening the panel.
KvLabel* centred(const std::string& text, TextStyle style) {
  auto* l = Gtk::make_managed<KvLabel>(text, std::move(style));
  l->set_xalign(0.5);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

// The code of `text`, `side` px, dark modules at `opacity`.
Gtk::Widget* qrImage(const std::string& text, int side, double opacity) {
  // The paint callback runs long after this function returns, so it shares ownership of the
  // matrix. Encoding happens once here, not on every paint.
  auto matrix = std::make_shared<qr_code::Matrix>(qr_code::encode(text));
  auto* canvas = Gtk::make_managed<KvCanvas>(side, side, [matrix, opacity](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                              const KvColors&) {
    qr_code::paint(cr->cobj(), *matrix, 0, 0, std::min(w, h), 0, 0, 0, opacity);
  });
  canvas->get_style_context()->add_class("kv-qr-code");
  canvas->set_halign(Gtk::ALIGN_CENTER);
  canvas->set_valign(Gtk::ALIGN_CENTER);
  return canvas;
}

// A tonal button: the accent on its soft tint.
Gtk::Widget* tonal(const std::string& label, std::function<void()> onTap) {
  auto* tap = Gtk::make_managed<KvTap>(std::move(onTap));
  tap->get_style_context()->add_class("kv-tonal");
  kv_style::setLocalCss(*tap, "background-color: " + brand_palette::of(kv_style::isDark()).accentSoft.css() +
                                  "; border-radius: 999px;");
  auto* text = Gtk::make_managed<KvLabel>(label, brand::kvSans(14, {KvRole::accent, 600, {}}));
  text->set_margin_start(18);
  text->set_margin_end(18);
  text->set_margin_top(9);
  text->set_margin_bottom(9);
  tap->add(*text);
  tap->set_halign(Gtk::ALIGN_CENTER);
  tap->set_valign(Gtk::ALIGN_CENTER);
  return tap;
}

Gtk::Widget* note(const std::string& text) {
  auto* l = centred(text, brand::kvSans(11, {KvRole::secondary}));
  l->set_margin_top(10);
  return l;
}

}  // namespace

// The order matters: the handler is connected first so that no change is missed, the first redraw
// shows the spinner because the state starts out loading, and init comes last since it redraws and
// may start a request.
QrLoginPanel::QrLoginPanel(ApiClient& client, KvAltLoginHost host)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), state_(std::make_shared<QrLoginPanelState>(client, std::move(host.onDone))) {
  get_style_context()->add_class("kv-qr-panel");
  // A widget is trackable by sigc++, so this connection made with mem_fun ends by itself when the
  // panel is destroyed.
  state_->changed.connect(sigc::mem_fun(*this, &QrLoginPanel::redraw));
  redraw();
  state_->init();
}

// A running coroutine can keep the state alive after the panel is gone; unmounting tells it that
// there is no longer a screen behind it.
QrLoginPanel::~QrLoginPanel() { state_->unmount(); }

// Every child is replaced, so no pointer to a child may be kept from one state change to the next.
// New GTK 3 widgets start hidden, hence the show_all at the end.
void QrLoginPanel::redraw() {
  kvClear(*this);
  Gtk::Widget* view = nullptr;
  if (state_->loading()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    auto* box = Gtk::make_managed<Gtk::Box>();
    // Reserves 240 px of height while loading, with the width left to the content.
    box->set_size_request(-1, 240);
    box->set_center_widget(*spinner);
    view = box;
  } else {
    view = state_->showsOneClick() ? oneClickView() : qrView();
  }
  pack_start(*view, false, false);
  show_all();
}

Gtk::Widget* QrLoginPanel::oneClickView() {
  const QrLoginPanelState& s = *state_;
  // Dereferencing is valid only because redraw comes here when showsOneClick holds, which requires
  // a remembered device. Keep that check if another caller is added.
  const QrLoginMemory& who = *s.remembered();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->get_style_context()->add_class("kv-one-click");
  KvImageOpts round;
  round.circle = true;
  auto* avatar = Gtk::make_managed<KvImage>(s.pictureUrl(who.avatarUrl), who.name, 72, round);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(*avatar, false, false);
  auto* name = centred(who.name, brand::kvSans(16, {KvRole::ink, 600, {}}));
  name->oneLine();
  name->set_margin_top(10);
  box->pack_start(*name, false, false);
  auto* status = centred(s.statusLine(), brand::kvSans(12, {KvRole::secondary}));
  status->set_margin_top(4);
  box->pack_start(*status, false, false);
  if (!s.errorText().empty()) {
    auto* error = centred(s.errorText(), brand::kvSans(12, {KvRole::red}));
    error->set_margin_top(6);
    box->pack_start(*error, false, false);
  }
  // The state may be gone by the time a handler runs, in which case the press does nothing.
  std::weak_ptr<QrLoginPanelState> weak = state_;
  auto* main = kvButton(s.mainLabel(), "filled", [weak] {
    if (auto st = weak.lock()) st->pressMain();
  });
  // Only the main button is disabled while waiting. The text button below stays active, because it
  // is then the way to stop waiting.
  main->set_sensitive(!s.waiting());
  main->set_margin_top(16);
  box->pack_start(*main, false, false);
  auto* other = kvButton(s.textLabel(), "text", [weak] {
    if (auto st = weak.lock()) st->pressText();
  });
  other->set_halign(Gtk::ALIGN_CENTER);
  other->set_margin_top(4);
  box->pack_start(*other, false, false);
  box->pack_start(*note("一键登录要在手机 App 上点确认才能进去"), false, false);
  return box;
}

Gtk::Widget* QrLoginPanel::qrView() {
  const QrLoginPanelState& s = *state_;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->get_style_context()->add_class("kv-qr-mode");
  auto* title = centred("扫码登录", brand::kvSans(16, {KvRole::ink, 600, {}}));
  box->pack_start(*title, false, false);

  // The white box: the code, or a spinner, with the scanned badge and the refresh over it.
  auto* frame = Gtk::make_managed<Gtk::Overlay>();
  frame->set_size_request(220, 220);
  frame->set_halign(Gtk::ALIGN_CENTER);
  frame->set_margin_top(12);
  // An overlay draws no background of its own: the box under the layers does.
  auto* base = Gtk::make_managed<Gtk::Box>();
  base->get_style_context()->add_class("kv-qr-box");
  // The ground stays white in the dark theme too, since the dark modules need a light background;
  // only the border follows the theme.
  kv_style::setLocalCss(*base, "background-color: #FFFFFF; border: 1px solid " +
                                   brand_palette::of(kv_style::isDark()).hairline.css() + "; border-radius: 12px;");
  frame->add(*base);
  // Code and spinner exclude each other. After a failed creation neither is drawn, and the refresh
  // button below takes their place.
  if (!s.qrText().empty()) {
    // 196 px centred in the 220 px frame leaves a white margin of 12 px on each side.
    frame->add_overlay(*qrImage(s.qrText(), 196, s.qrOpacity()));
  } else if (s.showsSpinner()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(28, 28);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    frame->add_overlay(*spinner);
  }
  if (s.showsScannedBadge()) {
    auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    badge->get_style_context()->add_class("kv-scanned");
    KvImageOpts round;
    round.circle = true;
    const std::string name = s.scannedName();
    // The fallback text is not a person's name, so the avatar gets just its first character.
    auto* avatar = Gtk::make_managed<KvImage>(s.pictureUrl(s.scannedAvatar()), name == "已扫码" ? "已" : name, 56, round);
    avatar->set_halign(Gtk::ALIGN_CENTER);
    badge->pack_start(*avatar, false, false);
    badge->pack_start(*centred(name, brand::kvSans(14, {KvRole::ink, 600, {}})), false, false);
    badge->set_halign(Gtk::ALIGN_CENTER);
    badge->set_valign(Gtk::ALIGN_CENTER);
    frame->add_overlay(*badge);
  }
  // Layers stack in the order they are added, so the button comes last to lie over the faded code
  // and receive the press.
  if (s.showsRefresh()) {
    std::weak_ptr<QrLoginPanelState> weak = state_;
    frame->add_overlay(*tonal("刷新二维码", [weak] {
      // A manual start also resets the count of automatic renewals and drops an old notice.
      if (auto st = weak.lock()) detach(st->startQr(true));
    }));
  }
  box->pack_start(*frame, false, false);

  auto* instruction = centred(s.instruction(), brand::kvSans(13, {KvRole::ink, {}, 1.5}));
  instruction->set_margin_top(12);
  box->pack_start(*instruction, false, false);
  if (!s.redLine().empty()) {
    auto* red = centred(s.redLine(), brand::kvSans(12, {KvRole::red}));
    red->set_margin_top(6);
    box->pack_start(*red, false, false);
  }
  box->pack_start(*note("登录后,这台设备会出现在手机「设置 → 已登录的网页和电脑」里,随时可以移除"), false, false);
  return box;
}
