/*
 * Shows the user's own card: avatar, name, QR code, link and the buttons that copy it.
 * CardState::load fetches the profile JSON and emits changed, and MyCardPage then rebuilds its
 * whole content from that JSON. The QR code and the copied texts come from the same link, so they
 * agree with each other. The code matrix lives in the page, because the widget that paints it
 * holds only a reference.
 */
#include "app/chat/pages/people/my_card_page.h"

#include "app/chat/api.h"
#include "app/chat/store.h"
#include "runtime/clipboard.h"
#include "shared/client/api_errors.h"
#include "shared/kit/chat_avatar.h"
#include "app/chat/pages/common/retry_view.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace my_card_page {

namespace lenient = chat::lenient;
using chat::Json;

namespace {

// Null and an empty string both count as having no username, so callers test just the optional.
std::optional<std::string> usernameOf(const Json& me) {
  const Json& v = lenient::at(me, "username");
  if (v.is_null() || lenient::_str(v).empty()) return std::nullopt;
  return lenient::_str(v);
}

KvLabel* label(const std::string& s, double size, KvInk ink, int weight = 400) {
  auto* l = Gtk::make_managed<KvLabel>(s, brand::kvSans(size, {ink, {}, {}}).withWeight(weight));
  l->set_line_wrap(true);
  // WORD_CHAR lets a long link, which has no spaces, break in the middle instead of widening the
  // page.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  l->set_xalign(0.5f);
  return l;
}

// The code on white with a 12 px margin and round corners, in every theme.
class CodeBox : public Gtk::DrawingArea {
 public:
  explicit CodeBox(const qr_code::Matrix& m) : m_(m) { set_size_request(224, 224); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double side = 224, r = 12;
    // Centres the white square in the allocated width: 300 wide gives x = 38, and the code itself
    // starts at 50. Vertically it stays at the top.
    const double x = (get_allocated_width() - side) / 2;
    // Starts a fresh sub-path, so that no line is drawn from an earlier current point to the first
    // arc. The four arcs run clockwise from the top right, and Cairo joins them with the straight
    // sides.
    cr->begin_new_sub_path();
    cr->arc(x + side - r, r, r, -M_PI / 2, 0);
    cr->arc(x + side - r, side - r, r, 0, M_PI / 2);
    cr->arc(x + r, side - r, r, M_PI / 2, M_PI);
    cr->arc(x + r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    cr->set_source_rgb(1, 1, 1);
    cr->fill();
    // 200 for the code plus 12 on either side makes the 224 of the square. An empty matrix leaves
    // just the white square.
    if (!m_.empty()) qr_code::paint(cr->cobj(), m_, x + 12, 12, 200);
    return true;
  }

 private:
  // A reference, not a copy: the matrix must outlive this widget, so it must not be a local of the
  // function that builds the box.
  const qr_code::Matrix& m_;
};

}  // namespace

// Adds at most one extra paragraph. A missing username is tested first, since the search setting
// matters only to someone who has one.
std::string explanation(const Json& me) {
  std::string out = "对方用Corvane「扫一扫」扫这个码,或者点这个链接,就能打开你的资料页、把你加为联系人。";
  if (!usernameOf(me)) {
    out += "\n你还没有设Corvane号,码里是一串随机编号。";
  } else if (lenient::at(lenient::at(me, "privacy"), "username_search") == Json("nobody")) {
    out += "\n你关了「按Corvane号找到我」,所以码里是一串随机编号,不是你的Corvane号:别人输入你的号找不到你,这个码照样能用;以前发出去的 @ "
           "链接打不开了。";
  }
  return out;
}

std::string shareText(const std::string& link) { return "在Corvane上加我:" + link; }

// Empty until the profile has loaded; redraw asks for it only once me is set.
std::string CardState::link() const { return me ? lenient::_str(lenient::at(*me, "link")) : ""; }

Task<void> CardState::load() {
  auto self = shared_from_this();
  std::optional<std::string> failed;
  try {
    std::shared_ptr<chat::ChatApi> api = chat::ChatStore::instance().api;
    if (!api) throw ApiException(0, "聊天还没连上");
    Task<Json> call = api->me();
    Json reply = co_await call;
    // After unmount nothing is stored or emitted. The check is repeated below for the failure
    // path, which jumps over this one.
    if (!mounted()) co_return;
    me = std::move(reply);
    error.reset();
  } catch (const std::exception&) {
    failed = api_errors::messageOf(std::current_exception());
  }
  if (!mounted()) co_return;
  // Only the error is set; a profile loaded earlier stays, and redraw prefers it to the retry
  // view.
  if (failed) error = failed;
  changed.emit();
}

MyCardPage::MyCardPage(const PageContext& ctx)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [] {
        KvPageOpts o;
        o.appBar = page_kit::backBar("我的名片");
        return o;
      }()),
      ctx_(ctx),
      state_(std::make_shared<CardState>()) {
  get_style_context()->add_class("kv-my-card-page");
  column_ = static_cast<Gtk::Box*>(&body());
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  detach(state_->load());
}

MyCardPage::~MyCardPage() { state_->unmount(); }

void MyCardPage::copy(const std::string& text) {
  clipboard::setText(text);
  // The snackbar still showing is dismissed first, so that pressing copy repeatedly does not leave
  // an older one in front of the new confirmation.
  ctx_.overlay().hideCurrentSnackbar();
  ctx_.snack("已复制");
}

// Spinner before any answer, retry view after a failure without a profile, otherwise the card. The
// content is built anew each time, so no widget pointers need to be kept between calls.
void MyCardPage::redraw() {
  const CardState& s = *state_;
  Gtk::Widget* content = nullptr;
  if (!s.me && !s.error) {
    content = page_kit::spinner();
  } else if (!s.me) {
    content = retryView(state_);
  } else {
    const Json& me = *s.me;
    const std::string name = lenient::_str(lenient::at(me, "name"));
    const std::string link = s.link();
    // Stored in the member before the CodeBox below takes its reference. An older box refers to
    // the same member, and is replaced at the end of this call.
    code_ = qr_code::encode(link);
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
    col->property_margin() = 24;
    col->set_halign(Gtk::ALIGN_CENTER);
    auto* avatar = Gtk::make_managed<chat::ChatAvatar>(name, lenient::_str(lenient::at(me, "avatar")), 64);
    avatar->set_halign(Gtk::ALIGN_CENTER);
    col->pack_start(*avatar, Gtk::PACK_SHRINK);
    col->pack_start(*label(name, 17, KvRole::ink, 600), Gtk::PACK_SHRINK);
    const auto username = usernameOf(me);
    col->pack_start(*label(username ? "Corvane号:@" + *username : "还没有Corvane号", 12, KvRole::secondary), Gtk::PACK_SHRINK);
    auto* box = Gtk::make_managed<CodeBox>(code_);
    box->get_style_context()->add_class("kv-my-card-code");
    col->pack_start(*box, Gtk::PACK_SHRINK);
    auto* linkLabel = label(link, 13, KvRole::blue);
    linkLabel->set_selectable(true);
    linkLabel->get_style_context()->add_class("kv-my-card-link");
    col->pack_start(*linkLabel, Gtk::PACK_SHRINK);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    buttons->set_halign(Gtk::ALIGN_CENTER);
    // The link is captured by value, since the local goes out of scope long before a click.
    auto* copyButton = kvButton("复制链接", "text", [this, link] { copy(link); });
    copyButton->get_style_context()->add_class("kv-my-card-copy");
    // No share sheet on the desktop: the message is copied instead.
    auto* share = kvButton("分享", "text", [this, link] { copy(shareText(link)); });
    share->get_style_context()->add_class("kv-my-card-share");
    buttons->pack_start(*copyButton, Gtk::PACK_SHRINK);
    buttons->pack_start(*share, Gtk::PACK_SHRINK);
    col->pack_start(*buttons, Gtk::PACK_SHRINK);
    auto* note = label(explanation(me), 12, KvRole::secondary);
    // Limits the natural width, so the long explanation wraps instead of stretching the centred
    // column.
    note->set_max_width_chars(36);
    col->pack_start(*note, Gtk::PACK_SHRINK);
    content = page_kit::scroller(*col);
  }
  page_kit::replace(*column_, content);
  column_->show_all();
}

Task<void> open(const PageContext& ctx) { return ctx.push(Gtk::make_managed<MyCardPage>(ctx), "/chat/my-card"); }

}  // namespace my_card_page
