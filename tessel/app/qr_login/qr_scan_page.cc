/*
 * Shows the camera page for scanning codes, along with the dialog and the sheet that can follow a
 * scan. openQrScanner asks for the camera permission and pushes the page; the page starts the
 * scanner and hands each code to QrScanState. The state answers through the Host callbacks built
 * here, which do the navigation and open the dialogs, so the handling of codes stays apart from
 * the widgets. After each wait on the user, the free functions check that the screen they started
 * from still exists.
 */
#include "app/qr_login/qr_scan_page.h"

#include <glib.h>

#include "app/destinations.h"
#include "app/qr_login/qr_confirm_page.h"
#include "runtime/clipboard.h"
#include "runtime/navigator.h"
#include "runtime/url_launcher.h"
#include "runtime/widget_watch.h"
#include "shared/kit/brand.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/start/permission_helper.h"

using kit_bits::text;
using page_kit::make;

namespace {

constexpr const char* kReason =
    "用于「扫一扫」:扫网页版、电脑版上的登录二维码,或者别人的名片二维码。\n拒绝不影响其他功能。";

KvColor white(double alpha = 1) { return KvColor::hex(0xFFFFFF).withAlpha(alpha); }

// The page on top of the caller's navigator: what dialogs and sheets open over.
Gtk::Widget& screenOf(const PageContext& ctx) {
  // Falls back to the navigator itself when it has no page, so there is a widget to open over in
  // either case.
  if (Gtk::Widget* page = ctx.navigator().currentPage()) return *page;
  return ctx.navigator();
}

// The arguments are taken by value because the coroutine outlives the call. It completes only when
// the dialog has closed, so an awaiting caller can hold back further scans until then.
Task<void> cannotDialog(PageContext ctx, std::string title, std::string message) {
  Returns<bool> closed;
  auto* body = text(message, 14, KvRole::secondary);
  body->set_size_request(300, -1);
  auto* heading = text(title, 17, KvRole::ink, 600, 1);
  auto* dialog = make<KvDialog>(heading, *body,
                                std::vector<Gtk::Widget*>{kvButton("继续扫", "filled", [closed] { closed.close(true); })});
  dialog->get_style_context()->add_class("qr-scan-cannot");
  dialog->show_all();
  const overlay::DialogOptions o;
  Task<std::optional<bool>> shown = ctx.overlay().showDialog(dialog, closed, o);
  co_await std::move(shown);
}

}  // namespace

// host() runs while the page is still being built. That works because it only stores lambdas and
// reads no member; keep it so, since the members set up in the body do not exist yet. The very
// large maximum width lets the picture fill a wide window.
QrScanPage::QrScanPage(const PageContext& ctx, ApiClient& client)
    : KvPageScaffold(*page_kit::column(), KvPageOpts{.background = KvColor::hex(0x000000), .maxWidth = 100000}),
      ctx_(ctx),
      state_(std::make_shared<QrScanState>(client, host())) {
  get_style_context()->add_class("qr-scan-page");
  auto* stage = make<Gtk::Overlay>();
  // Black under everything, whatever the theme's page colour.
  auto* black = make<KvCanvas>(1, 1, [](const Cairo::RefPtr<Cairo::Context>& cr, int, int, const KvColors&) {
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
  });
  black->set_hexpand(true);
  black->set_vexpand(true);
  stage->add(*black);
  // The scanner's picture, or what kept the camera from starting.
  auto* camera = page_kit::column();
  stage->add_overlay(*camera);
  // Layers without controls let clicks through; the top row below does not, because it holds the
  // back button.
  stage->set_overlay_pass_through(*camera, true);
  scanner_ = qr_scanner::open();
  // The scanner gets a weak reference, so a code that arrives after the page has gone is dropped.
  // A missing scanner is treated like any other failure to start, and the page still opens with a
  // message.
  const qr_scanner::Failure failure =
      scanner_ ? scanner_->start([state = std::weak_ptr<QrScanState>(state_)](const std::string& code) {
        if (auto s = state.lock()) detach(s->onCode(code));
      })
               : qr_scanner::Failure::other;
  if (failure != qr_scanner::Failure::none) {
    // A denied permission has its own text; every other failure shares the general one.
    auto* error = text(failure == qr_scanner::Failure::denied ? kDenied : kCameraOff, 13, white());
    error->get_style_context()->add_class("qr-scan-camera-error");
    error->set_justify(Gtk::JUSTIFY_CENTER);
    error->align(0.5);
    error->set_valign(Gtk::ALIGN_CENTER);
    error->set_margin_top(120);
    camera->pack_start(*error, true, true);
  }
  // The aiming frame takes no touches.
  auto* frame = make<KvCanvas>(240, 240, [](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h, const KvColors&) {
    // The path runs 1 px inside the canvas, from 1 to 239, so the 2 px stroke covers 0 to 240 and
    // is not cut off at the edges.
    const double r = 12, x = 1, y = 1, fw = w - 2, fh = h - 2;
    cr->begin_new_sub_path();
    // Four quarter circles, clockwise from the top right; cairo joins each to the next with a
    // straight side.
    cr->arc(x + fw - r, y + r, r, -G_PI / 2, 0);
    cr->arc(x + fw - r, y + fh - r, r, 0, G_PI / 2);
    cr->arc(x + r, y + fh - r, r, G_PI / 2, G_PI);
    cr->arc(x + r, y + r, r, G_PI, 3 * G_PI / 2);
    cr->close_path();
    cr->set_source_rgba(1, 1, 1, 0.7);
    cr->set_line_width(2);
    cr->stroke();
  });
  frame->set_halign(Gtk::ALIGN_CENTER);
  frame->set_valign(Gtk::ALIGN_CENTER);
  stage->add_overlay(*frame);
  stage->set_overlay_pass_through(*frame, true);
  // The top row: back, title, and the spinner while a code is handled.
  auto* top = page_kit::row(8);
  top->set_valign(Gtk::ALIGN_START);
  top->property_margin() = 12;
  auto* back = make<KvTap>([this] { ctx_.navigator().pop(); });
  back->add(*make<KvIcon>("arrow_back", 24, white()));
  back->get_style_context()->add_class("qr-scan-back");
  top->pack_start(*back, false, false);
  top->pack_start(*text("扫一扫", 16, white(), 600, 1), false, false);
  busy_ = make<Gtk::Spinner>();
  busy_->set_size_request(18, 18);
  busy_->get_style_context()->add_class("qr-scan-busy");
  top->pack_start(*busy_, false, false);
  stage->add_overlay(*top);
  auto* hint = text("对准登录二维码或名片二维码。\n登录码只扫你自己面前那台电脑上的,别人发来的不要扫", 12, white());
  hint->setStyle(brand::kvSans(12, {white(), 400, 1.6}));
  hint->set_justify(Gtk::JUSTIFY_CENTER);
  hint->set_valign(Gtk::ALIGN_END);
  hint->set_halign(Gtk::ALIGN_CENTER);
  hint->set_margin_bottom(40);
  stage->add_overlay(*hint);
  stage->set_overlay_pass_through(*hint, true);
  static_cast<Gtk::Box&>(body()).pack_start(*stage, true, true);
  body().show_all();
  // From here on a show_all on a parent skips the spinner, so redraw alone decides whether it is
  // visible. The call to redraw below hides it while nothing is being handled.
  busy_->set_no_show_all(true);
  state_->changed.connect([this] { redraw(); });
  redraw();
}

QrScanPage::~QrScanPage() {
  // The scanner goes first, so that no further codes are delivered while the state is being
  // unmounted.
  scanner_.reset();
  state_->unmount();
}

void QrScanPage::redraw() {
  busy_->set_visible(state_->busy());
  // The animation is stopped as well as hidden, so it does not keep running unseen.
  if (state_->busy()) busy_->start();
  else busy_->stop();
}

QrScanState::Host QrScanPage::host() {
  QrScanState::Host h;
  h.cannot = [this](std::string title, std::string message) { return cannotDialog(ctx_, std::move(title), std::move(message)); };
  h.confirm = [this](QrScanState::Json reply) {
    // Replaces the scanner instead of covering it, so going back from the confirmation does not
    // return to the camera.
    detach(ctx_.navigator().pushReplacement(make<QrConfirmPage>(state_->client(), std::move(reply))));
  };
  h.profile = [this](int64_t userId) {
    // Removing the route can destroy this page and ctx_ with it, so the context is copied first.
    // The profile is opened before the removal, and the page must not be touched after it.
    const PageContext ctx = ctx_;
    detach(ctx.dest().profile.openUserProfile(ctx, userId, false));
    ctx.navigator().removeRoute(*this);
  };
  h.publicChat = [this](QrScanState::Json chat) { return ctx_.dest().chat.openPublicChat(ctx_, std::move(chat)); };
  h.resolveCard = [this](ApiClient client, std::optional<std::string> publicId, std::string username) {
    return ctx_.dest().chat.resolveCard(ctx_, std::move(client), std::move(publicId), std::move(username));
  };
  h.content = [this](std::string code) { return qr_scan_page::showScannedContent(ctx_, std::move(code)); };
  return h;
}

namespace qr_scan_page {

namespace {

// g_uri_parse takes only absolute URIs, so plain text such as "hello" fails at once. A web scheme
// alone is not enough: "http:abc" has no host and is refused. The scheme and host strings belong
// to the parsed URI and must be read before it is released.
bool isWebLink(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web = (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
                   host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return web;
}

// Builds the sheet, whose buttons report "copy" or "open" through pick. The open button exists
// only for a web link, so other schemes are shown as text and can only be copied.
Gtk::Widget* contentSheet(const std::string& code, bool web, Returns<std::string> pick) {
  auto* col = page_kit::column(12);
  col->get_style_context()->add_class("qr-scanned-content");
  col->property_margin() = 20;
  col->set_size_request(360, -1);
  col->pack_start(*text("扫到的内容", 17, KvRole::ink, 600, 1), false, false);
  col->pack_start(*text(web ? "这不是Corvane的登录码或名片码,是一个链接。要不要打开,你自己决定" : "这不是Corvane的登录码或名片码",
                        13, KvRole::secondary),
                  false, false);
  auto* value = text(code, 14, KvRole::ink);
  value->set_selectable(true);
  value->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  value->property_margin() = 10;
  auto* scroll = make<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the text has to wrap at the sheet's width. The sheet grows with
  // the text up to 200 px, and longer content scrolls.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_height(true);
  scroll->set_max_content_height(200);
  scroll->add(*value);
  kit_bits::Framed::Look look;
  look.fill = KvRole::raised;
  col->pack_start(*make<kit_bits::Framed>(*scroll, look), false, false);
  auto* buttons = page_kit::row(12);
  auto* copy = kvButton("复制", "outlined", [pick] { pick.close("copy"); });
  copy->get_style_context()->add_class("qr-scanned-copy");
  buttons->pack_start(*copy, true, true);
  if (web) {
    auto* open = kvButton("打开链接", "filled", [pick] { pick.close("open"); });
    open->get_style_context()->add_class("qr-scanned-open");
    buttons->pack_start(*open, true, true);
  }
  col->pack_start(*buttons, false, false);
  // Closes without a value, which the caller sees as no choice.
  auto* again = kvButton("继续扫", "text", [col] { overlay::Host::close(*col); });
  again->get_style_context()->add_class("qr-scanned-again");
  col->pack_start(*again, false, false);
  col->show_all();
  return col;
}

}  // namespace

Task<void> showScannedContent(PageContext ctx, std::string code) {
  const bool web = isWebLink(code);
  Gtk::Widget& screen = screenOf(ctx);
  // The screen can be destroyed while the sheet is open, so it is watched and checked before the
  // context is used again.
  WidgetWatch watch(screen);
  Returns<std::string> pick;
  auto sheet = responsive::kvShowSheet<std::string>(screen, pick, [code, web, pick] { return contentSheet(code, web, pick); });
  const std::optional<std::string> choice = co_await sheet;
  if (!choice || watch.shown() == nullptr) co_return;
  if (*choice == "copy") {
    clipboard::setText(code);
    if (watch.shown() != nullptr) ctx.snack("已复制", 4000);
  } else if (*choice == "open" && web) {
    // The app gets the first try at the link; only when it answers false does the link go to the
    // system's opener.
    Task<bool> inApp = ctx.dest().chat.openAppLink(ctx, code);
    if (co_await std::move(inApp)) co_return;
    Task<bool> outside = url_launcher::openLink(code);
    co_await std::move(outside);
  }
}

Task<void> openQrScanner(PageContext ctx, ApiClient& client) {
  Gtk::Widget& screen = screenOf(ctx);
  WidgetWatch watch(screen);
  // Asked before the page exists, so a refusal leaves the user where they were and the camera is
  // not opened.
  Task<bool> asking = PermissionRationale::ensure(screen, AppPermissionKind::camera, std::string(kReason));
  const bool agreed = co_await std::move(asking);
  // The screen may have closed while the question was open, and then there is nowhere to push the
  // page.
  if (!agreed || watch.shown() == nullptr) co_return;
  // The page is given the client by reference, so the client must outlive it.
  co_await ctx.push(make<QrScanPage>(ctx, client), "/qr/scan");
}

}  // namespace qr_scan_page
