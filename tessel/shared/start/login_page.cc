/*
 * Decides between waiting and home, and runs the sign-in page. AuthGate shows a spinner until its
 * state reports a signed-in user, then builds the home. SmsLoginPage is a view over SmsLoginState:
 * the widgets pass input to the state, and its changed signal makes redraw copy the state back
 * into them. One slot holds either the phone form, which the page keeps alive throughout, or an
 * alternative panel that is rebuilt for each visit. The state reaches the slider dialog through a
 * callback that the page installs and later removes.
 */
#include "shared/start/login_page.h"

#include <algorithm>

#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_controls.h"
#include "shared/kit/kv_parts.h"
#include "shared/start/legal.h"
#include "shared/start/start_dialog.h"
#include "shared/kit/page_kit.h"

// ---------------------------------------------------------------- AuthGate

AuthGate::AuthGate(ApiClient& client, HomeBuilder home, std::function<void()> onSessionEnded)
    : client_(client),
      state_(std::make_shared<AuthGateState>(client, std::move(onSessionEnded))),
      build_(std::move(home)) {
  get_style_context()->add_class("kv-auth-gate");
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(32, 32);
  spinner->start();
  auto* waiting = Gtk::make_managed<Gtk::Box>();
  waiting->get_style_context()->add_class("kv-bg-page");
  waiting->set_center_widget(*spinner);
  add(*waiting, "waiting");
  show_all_children();
  // Connected before start(), so a change reported during the start is not missed.
  state_->changed.connect(sigc::mem_fun(*this, &AuthGate::redraw));
  state_->start();
}

// The state is shared and can outlast the gate, so it is told that its view has gone.
AuthGate::~AuthGate() { state_->unmount(); }

void AuthGate::redraw() {
  // Built once: after a 401 the same home goes on (it follows the sign-in counter).
  if (!state_->loggedIn() || home_ != nullptr || !build_) return;
  home_ = build_(client_);
  // A stack switches only to a child that is itself visible, so this comes before
  // set_visible_child.
  home_->show();
  add(*home_, "home");
  set_visible_child(*home_);
}

// ---------------------------------------------------------------- SmsLoginPage

namespace {

KvPageOpts loginOpts() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("");
  kv_style::setLocalCss(*o.appBar, "background-color: transparent;");
  o.maxWidth = 720;
  return o;
}

// The slider check's scale: the track and the arrow over the target.
Gtk::Widget* sliderScale(int target) {
  // The height is 10 for the arrow, a gap of 6, the 6 px track and 6 below it. At width 300 and
  // target 40 the arrow's left edge is 300 × 40 / 100 − 8 = 112, which puts its tip at 120,
  // exactly 40% along the track.
  auto* scale = Gtk::make_managed<KvCanvas>(1, 10 + 6 + 6 + 6, [target](const Cairo::RefPtr<Cairo::Context>& cr, int w, int,
                                                           const KvColors& p) {
    cairo_t* c = cr->cobj();
    // The arrow first, pointing down at the track; its left edge at w × target ÷ 100 − 8.
    const double left = w * target / 100.0 - 8;
    cairo_move_to(c, left, 0);
    cairo_line_to(c, left + 16, 0);
    cairo_line_to(c, left + 8, 10);
    cairo_close_path(c);
    brand_paint::setColor(c, p.accent);
    cairo_fill(c);
    brand_paint::roundedRect(c, 0, 10 + 6, w, 6, 3);
    brand_paint::setColor(c, brand::brandTheme(kv_style::isDark()).surfaceHighest);
    cairo_fill(c);
  });
  return scale;
}

}  // namespace

// state_ reads options and o_ then moves them away. Members are initialised in the order the class
// declares them, so state_ has to stay declared before o_.
SmsLoginPage::SmsLoginPage(ApiClient& api, SmsLoginOptions options)
    : KvPageScaffold(*Gtk::make_managed<Gtk::ScrolledWindow>(), loginOpts()),
      state_(std::make_shared<SmsLoginState>(api, options.onLoggedIn, bool(options.altBuilder))),
      o_(std::move(options)) {
  get_style_context()->add_class("kv-login-page");
  auto& scroll = static_cast<Gtk::ScrolledWindow&>(body());
  scroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_border_width(24);
  // 408 in all: 360 for the content and the column's border of 24 on either side.
  auto* limit = Gtk::make_managed<KvContentWidth>(*column, 360 + 48);
  scroll.add(*limit);

  auto* logo = Gtk::make_managed<BrandLogo>(72);
  logo->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*logo, false, false);
  auto* word = Gtk::make_managed<KvLabel>("Corvane", brand::kvSans(28, {KvRole::accent, 700, {}}));
  word->set_xalign(0.5);
  word->set_margin_top(12);
  column->pack_start(*word, false, false);
  TextStyle promptStyle = brand::brandTheme(false).text.titleMedium;
  auto* prompt = Gtk::make_managed<KvLabel>(o_.prompt, promptStyle);
  prompt->set_xalign(0.5);
  prompt->set_margin_top(4);
  column->pack_start(*prompt, false, false);
  slot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  slot_->set_margin_top(24);
  column->pack_start(*slot_, false, false);
  column->pack_start(*Gtk::make_managed<IcpFooter>(), false, false);
  scroll.show_all();

  // Must run before the first redraw, which uses the form and its controls without null checks.
  // The slot stays empty until that redraw fills it.
  buildForm();
  state_->askSlider = [this](int target) { return askSlider(this, target); };
  state_->toast.connect([this](const std::string& text) {
    // Without an overlay host the message is dropped.
    if (overlay::Host* host = overlay::of(*this)) host->showSnackbar(text);
  });
  state_->changed.connect(sigc::mem_fun(*this, &SmsLoginPage::redraw));
  redraw();
}

SmsLoginPage::~SmsLoginPage() {
  // The callback holds a bare pointer to the page, so it is cleared before the state, which may
  // live on, is unmounted.
  state_->askSlider = nullptr;
  state_->unmount();
  // Our hold on the form (the slot's, when it is in there, goes with the page).
  g_object_unref(form_->gobj());
}

// Called once, from the constructor. It creates the controls and wires them to the state, but
// leaves the form outside the slot; redraw decides whether the form or the panel goes in.
void SmsLoginPage::buildForm() {
  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  form->get_style_context()->add_class("kv-phone-form");
  mode_ = Gtk::make_managed<KvSegmented>(std::vector<std::string>{"登录", "新用户注册"}, state_->mode(),
                            [this](int m) { state_->setMode(m); });
  mode_->set_halign(Gtk::ALIGN_FILL);
  form->pack_start(*mode_, false, false);

  phone_ = Gtk::make_managed<KvField>("手机号");
  phone_->set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  phone_->set_margin_top(16);
  phone_->get_style_context()->add_class("kv-phone");
  form->pack_start(*phone_, false, false);

  auto* codeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  codeRow->set_margin_top(12);
  code_ = Gtk::make_managed<KvField>("验证码");
  code_->set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  code_->get_style_context()->add_class("kv-code");
  codeRow->pack_start(*code_, true, true);
  send_ = kvButton(state_->sendLabel(), "outlined", [this] {
    // Asked again at the click, because the button's sensitivity is only as fresh as the last
    // redraw.
    if (state_->sendEnabled()) detach(state_->sendCode());
  });
  send_->set_size_request(-1, 56);
  send_->get_style_context()->add_class("kv-send-code");
  codeRow->pack_start(*send_, false, false);
  form->pack_start(*codeRow, false, false);

  auto* hint = Gtk::make_managed<KvLabel>("输入手机号并验证,即可完成注册并登录;已注册的手机号会直接登录。",
                             brand::brandTheme(false).text.bodySmall);
  hint->set_line_wrap(true);
  hint->set_margin_top(8);
  // Keeps the form's show_all from revealing the hint; redraw shows it in mode 1 only.
  hint->set_no_show_all(true);
  registerHint_ = hint;
  form->pack_start(*hint, false, false);

  agreement_ = Gtk::make_managed<AgreementRow>(state_->agreed(), [this](bool on) { state_->setAgreed(on); });
  agreement_->set_margin_top(12);
  form->pack_start(*agreement_, false, false);

  login_ = kvButton(state_->loginLabel(), "filled", [this] { detach(state_->login()); });
  login_->set_margin_top(12);
  login_->get_style_context()->add_class("kv-login");
  form->pack_start(*login_, false, false);

  if (state_->hasAlt()) {
    auto* back = kvButton(o_.altLabel, "text", [this] { state_->showAlt(true); });
    back->set_margin_top(8);
    back->set_halign(Gtk::ALIGN_CENTER);
    form->pack_start(*back, false, false);
  }

  phone_->signal_changed().connect([this] {
    // syncFields writes to this same field and so fires this signal again. The flag keeps text
    // that is being written back from being taken as typing.
    if (!syncing_) state_->setPhone(phone_->get_text().raw());
    syncFields();
  });
  code_->signal_changed().connect([this] {
    if (!syncing_) state_->setCode(code_->get_text().raw());
    syncFields();
  });
  form->show_all();
  // Held by the page while the panel shows, so switching keeps what was typed.
  form_ = form;
  // This reference is what lets redraw take the form out of the slot without destroying it and the
  // text in its fields. The destructor gives it back.
  g_object_ref_sink(form_->gobj());
}

void SmsLoginPage::syncFields() {
  // The fields show exactly what the state keeps (digits only, at most 11 and 6).
  if (syncing_) return;
  syncing_ = true;
  // Writes only on a difference, so the cursor stays put while text is edited in the middle. If
  // the field reads "138-" and the state kept "138", the field is set to "138" and the cursor goes
  // to the end, ready for the next digit.
  if (phone_->get_text().raw() != state_->phone()) {
    phone_->set_text(state_->phone());
    phone_->set_position(-1);
  }
  if (code_->get_text().raw() != state_->code()) {
    code_->set_text(state_->code());
    code_->set_position(-1);
  }
  syncing_ = false;
}

// Can run any number of times: the slot changes only when alt() no longer matches what is in it,
// and the rest is copied from the state again. On the first call the form has no parent, so it is
// packed, or the panel is built if alt() is already true.
void SmsLoginPage::redraw() {
  const bool alt = state_->alt();
  if (alt && altPanel_ == nullptr) {
    if (form_->get_parent() != nullptr) slot_->remove(*form_);
    // Built anew each time it comes back: it starts from scratch.
    std::weak_ptr<SmsLoginState> weak = state_;
    KvAltLoginHost host{[weak] {
      if (auto s = weak.lock()) s->altLoggedIn();
    }};
    auto* panelBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // Called without a check, so alt() may be true only when the options carry an altBuilder; the
    // state learns this in the constructor.
    altPanel_ = o_.altBuilder(host);
    panelBox->pack_start(*altPanel_, false, false);
    auto* phoneWay = kvButton("用手机号登录", "text", [this] { state_->showAlt(false); });
    phoneWay->set_margin_top(8);
    phoneWay->set_halign(Gtk::ALIGN_CENTER);
    panelBox->pack_start(*phoneWay, false, false);
    panelBox->show_all();
    slot_->pack_start(*panelBox, false, false);
  } else if (!alt && form_->get_parent() == nullptr) {
    if (altPanel_ != nullptr) {
      // The panel goes (its flows end with it).
      for (auto* w : slot_->get_children()) delete w;
      // Cleared because the next switch to the panel builds one only when this is null.
      altPanel_ = nullptr;
    }
    slot_->pack_start(*form_, false, false);
  }
  mode_->setSelected(state_->mode());
  registerHint_->set_visible(state_->mode() == 1);
  // The button keeps the width it had for its longest label: the code field beside it
  // does not change size with the countdown.
  sendWidth_ = std::max(sendWidth_, send_->get_allocated_width());
  if (sendWidth_ > 1) send_->set_size_request(sendWidth_, 56);
  send_->set_label(state_->sendLabel());
  send_->set_sensitive(state_->sendEnabled());
  agreement_->setAgreed(state_->agreed());
  login_->set_label(state_->loginLabel());
  login_->set_sensitive(state_->loginEnabled());
  syncFields();
}

// Gives the slider's value from 0 to 100 once confirmed, 0 if it was never moved, and none when
// cancelled, dismissed or without a host. The context is used only before the await, since its
// screen may close while the dialog is open.
Task<std::optional<double>> SmsLoginPage::askSlider(Gtk::Widget* context, int target) {
  overlay::Host* host = overlay::of(*context);
  if (host == nullptr) co_return std::nullopt;
  // Shared with the slider's handler, so the value can still be read after the dialog and its
  // widgets have gone.
  auto position = std::make_shared<double>(0);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content->get_style_context()->add_class("kv-slider-check");
  content->pack_start(*start_dialog::text(SmsLoginState::sliderPrompt(target), true), false, false);
  auto* scale = sliderScale(target);
  scale->set_margin_top(8);
  content->pack_start(*scale, false, false);
  auto* slider = Gtk::make_managed<Gtk::Scale>(Gtk::Adjustment::create(0, 0, 100, 0.1, 1), Gtk::ORIENTATION_HORIZONTAL);
  slider->set_draw_value(false);
  slider->get_style_context()->add_class("kv-slider");
  content->pack_start(*slider, false, false);
  auto* readout = Gtk::make_managed<KvLabel>(SmsLoginState::sliderReadout(0), brand::brandTheme(false).text.bodySmall);
  readout->set_xalign(0.5);
  content->pack_start(*readout, false, false);
  // The bare widget pointers hold because slider and readout belong to the same content box and go
  // together.
  slider->signal_value_changed().connect([slider, readout, position] {
    *position = slider->get_value();
    readout->set_text(SmsLoginState::sliderReadout(*position));
  });
  content->set_size_request(300, -1);
  content->show_all();
  // Named before the await (GCC 12 and temporaries inside co_await).
  const overlay::DialogOptions dismissible = start_dialog::options(true);
  start_dialog::Actions actions = start_dialog::noYes("取消", "确认");
  std::string title = "安全验证";
  const std::optional<bool> yes = co_await start_dialog::show(*host, std::move(title), *content, std::move(actions),
                                                             dismissible);
  // An empty answer and false both count as a refusal; only an explicit yes returns the position.
  if (yes != std::optional<bool>(true)) co_return std::nullopt;
  co_return *position;
}
