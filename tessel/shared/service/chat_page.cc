/*
 * Draws an order's group chat: a pinned order card, a lazily built list of messages, and a bottom
 * bar that is either an input field or an archive notice. OrderChatState holds the data; each time
 * it emits changed, redraw() compares it with what is on screen and replaces just the parts that
 * differ, so a reply without news keeps the widgets and the typed text. The list gets keys from
 * redraw() and calls back into buildRow() for the widgets. Sending goes through the state too, and
 * a changed message count schedules one scroll to the end after the next paint.
 */
#include "shared/service/chat_page.h"

#include <cmath>

#include "runtime/guarded.h"
#include "runtime/lazy_list.h"
#include "shared/client/api_client.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"
#include "shared/models/iso_time.h"
#include "shared/models/lenient.h"

using namespace page_kit;
using namespace kit_bits;
using chat_page::Json;

namespace {

// A box with a fill, an optional hairline border and its own radius per corner.
class BubbleBox : public Gtk::Box {
 public:
  // The constructor's 3 px spacing separates the label, the content and the privacy note. The
  // shape itself is painted in on_draw(), behind these children.
  BubbleBox(bool mine) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 3), mine_(mine) {
    set_app_paintable(true);
    get_style_context()->add_class(mine ? "order-chat-bubble-mine" : "order-chat-bubble");
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const KvColors& p = kv_style::paletteOf(*this);
    const double w = get_allocated_width(), h = get_allocated_height();
    // Corners clockwise from top left; the sender's bottom corner is the small one.
    const double r[4] = {12, 12, mine_ ? 4.0 : 12.0, mine_ ? 12.0 : 4.0};
    // Starts without a current point, so cairo does not draw a line from an earlier position to
    // the first arc. The arcs then run clockwise from the top right, and cairo joins each to the
    // next with the straight edge between them.
    cr->begin_new_sub_path();
    cr->arc(w - r[1], r[1], r[1], -M_PI / 2, 0);
    cr->arc(w - r[2], h - r[2], r[2], 0, M_PI / 2);
    cr->arc(r[3], h - r[3], r[3], M_PI / 2, M_PI);
    cr->arc(r[0], r[0], r[0], M_PI, 1.5 * M_PI);
    cr->close_path();
    const KvColor fill = mine_ ? p.accentSoft : p.surface;
    cr->set_source_rgba(fill.r / 255.0, fill.g / 255.0, fill.b / 255.0, fill.a / 255.0);
    if (mine_) {
      cr->fill();
    } else {
      // Keeps the path for the hairline stroke below; a plain fill() would consume it and leave
      // nothing to stroke.
      cr->fill_preserve();
      cr->set_source_rgba(p.hairline.r / 255.0, p.hairline.g / 255.0, p.hairline.b / 255.0, p.hairline.a / 255.0);
      cr->set_line_width(1);
      cr->stroke();
    }
    // The base class draws the children, so it has to come after the fill or the bubble would
    // cover its own text.
    return Gtk::Box::on_draw(cr);
  }

 private:
  bool mine_;
};

// Four dots joined by three lines; the first `steps` dots (and the lines before them) green.
class Progress : public Gtk::DrawingArea {
 public:
  explicit Progress(int steps) : steps_(steps) { set_size_request(-1, 15); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const KvColors& p = kv_style::paletteOf(*this);
    // The inset is 16 plus the dot's radius of 3.5, so the outer edge of the first dot lies 16 px
    // from the side.
    const double w = get_allocated_width(), y = get_allocated_height() / 2.0, pad = 16 + 3.5;
    auto colour = [&](bool on) {
      const KvColor c = on ? p.green : p.hairline;
      cr->set_source_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    };
    // For a width of 339 the step is (339 - 39) / 3 = 100, which puts the dots at 19.5, 119.5,
    // 219.5 and 319.5.
    const double step = (w - 2 * pad) / 3;
    for (int k = 0; k < 4; ++k) {
      const double x = pad + k * step;
      if (k > 0) {
        // A line takes the colour of the dot it leads to: with steps_ at 2, dots 0 and 1 and the
        // line between them are green, and the line to dot 2 is not.
        colour(k < steps_);
        // Runs from edge to edge of the neighbouring dots, hence 3.5 off each end: between dots at
        // 19.5 and 119.5 it starts at 23 and is 93 long.
        cr->rectangle(x - step + 3.5, y - 1, step - 7, 2);
        cr->fill();
      }
      colour(k < steps_);
      cr->arc(x, y, 3.5, 0, 2 * M_PI);
      cr->fill();
    }
    return true;
  }

 private:
  int steps_;
};

// Wraps at words where it can and inside a word where it must, so a long unbroken string such as a
// URL cannot force the bubble wider.
KvLabel* lined(const std::string& s, double size, KvInk ink, double height) {
  TextStyle st = brand::kvSans(size, {ink});
  st.height = height;
  auto* l = make<KvLabel>(s, st);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_xalign(0);
  return l;
}

// A 30 px square with radius 15, which makes a circle. The merchant gets the accent colours and
// every other role the neutral ones; bottom alignment keeps it level with the foot of a tall
// bubble.
Gtk::Widget* avatar(const std::string& name, const std::string& role) {
  const bool merchant = role == "merchant";
  auto* letter = make<KvLabel>(chat_page::_avatarLetter(name),
                               brand::kvDisplay(12, merchant ? KvInk(KvRole::accent) : KvInk(KvRole::secondary)));
  letter->set_halign(Gtk::ALIGN_CENTER);
  letter->set_valign(Gtk::ALIGN_CENTER);
  letter->set_xalign(0.5);
  letter->set_size_request(30, 30);
  Framed::Look look;
  look.radius = 15;
  look.fill = merchant ? KvRole::accentSoft : KvRole::hairline;
  auto* f = make<Framed>(*letter, look);
  f->set_size_request(30, 30);
  f->set_valign(Gtk::ALIGN_END);
  f->get_style_context()->add_class("order-chat-avatar");
  return f;
}

// Builds one message row from its JSON. Fields are read leniently: a message without a true "mine"
// is laid out as someone else's, and one whose "created_at" is absent or does not parse simply has
// no time beside it.
Gtk::Widget* bubble(ApiClient& api, const Json& m) {
  const bool mine = lenient::boolean(m, "mine") == std::optional<bool>(true);
  const std::string role = lenient::textOr(m, "from"), name = lenient::textOr(m, "sender_name");
  auto* box = make<BubbleBox>(mine);
  if (!mine) {
    const std::string label = chat_page::_bubbleLabel(m);
    if (!label.empty()) {
      const KvColor c = chat_page::_roleColor(kv_style::paletteOf(*box), role);
      box->pack_start(*text(label, 12, c, 600, 1), false, false);
    }
  }
  const std::string content = lenient::textOr(m, "content");
  // For an image the content is its address, resolved against the API client; any other kind,
  // known or not, is shown as text.
  if (lenient::textOr(m, "kind") == "image") {
    KvImageOpts o;
    o.radius = 8;
    o.brokenMark = true;
    auto* img = make<KvImage>(api.resolveUrl(content), "", 180, o);
    img->set_halign(Gtk::ALIGN_START);
    box->pack_start(*img, false, false);
  } else {
    auto* l = lined(content, 14, KvRole::ink, 1.5);
    // Its natural width may reach the 250 px limit below: a CJK glyph is about two of the
    // average characters Pango counts here.
    l->set_max_width_chars(40);
    l->get_style_context()->add_class("order-chat-text");
    box->pack_start(*l, false, false);
  }
  if (lenient::boolean(m, "private") == std::optional<bool>(true))
    box->pack_start(*text("只有你们两个看得到", 11, KvRole::tertiary), false, false);
  // Padding inside the drawn bubble (margins would fall outside it): 12 across, 8 down.
  const std::vector<Gtk::Widget*> parts = box->get_children();
  // Runs after the last part was added, since a part packed later would miss its side margins.
  for (Gtk::Widget* child : parts) {
    child->set_margin_start(12);
    child->set_margin_end(12);
  }
  // The content branch above always adds a part, so front() and back() exist. When it is the
  // single part, it gets both the top and the bottom margin.
  parts.front()->set_margin_top(8);
  parts.back()->set_margin_bottom(8);
  // At most 250 wide: the text wraps inside that.
  auto* limit = make<KvContentWidth>(*box, 250);
  auto* r = row(6);
  r->get_style_context()->add_class("order-chat-message");
  Gtk::Widget* time = nullptr;
  if (auto t = lenient::text(m, "created_at")) {
    if (auto at = iso_time::parse(*t)) {
      auto* l = make<KvLabel>(chat_page::_hm(*at), brand::kvMoney(11, {KvRole::tertiary, 400}));
      l->set_valign(Gtk::ALIGN_END);
      time = l;
    }
  }
  limit->set_valign(Gtk::ALIGN_END);
  // The time stands on the inner side of the bubble: own messages are time then bubble, pushed
  // right; others are avatar, bubble, time, pushed left.
  if (mine) {
    r->set_halign(Gtk::ALIGN_END);
    if (time) r->pack_start(*time, false, false);
    r->pack_start(*limit, false, false);
  } else {
    r->set_halign(Gtk::ALIGN_START);
    r->pack_start(*avatar(name, role), false, false);
    r->pack_start(*limit, false, false);
    if (time) r->pack_start(*time, false, false);
  }
  return r;
}

// Builds the card from a parsed copy of the order. The summary, the arrival time, the button and
// the progress dots are each optional, so the card's height depends on what the order carries.
Gtk::Widget* pinnedCard(const Json& order, const std::function<void()>& openOrder) {
  const auto p = chat_page::PinnedOrder::of(order);
  auto* col = column(0);
  auto* card = row(8);
  card->get_style_context()->add_class("order-chat-pinned");
  auto* barLook = make<Gtk::DrawingArea>();
  barLook->set_size_request(2, -1);
  // Reads the palette at each draw instead of once here, so the bar follows a change of colours
  // without being rebuilt.
  barLook->signal_draw().connect([barLook](const Cairo::RefPtr<Cairo::Context>& cr) {
    const KvColor c = kv_style::paletteOf(*barLook).accent;
    cr->set_source_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, 1);
    cr->paint();
    return true;
  });
  card->pack_start(*barLook, false, false);
  auto* lines = column(2);
  auto* first = row(0);
  first->pack_start(*text("置顶消息", 11, KvRole::accent, 600, 1), false, false);
  if (!p.summary.empty()) first->pack_start(*text(std::string("  ").append(p.summary), 11, KvRole::secondary, 400, 1), true, true);
  lines->pack_start(*first, false, false);
  auto* second = row(0);
  second->pack_start(*text(p.statusLabel, 13, KvRole::ink, 400, 1), false, false);
  // Split into three labels because the clock time uses the figure font and the words around it do
  // not.
  if (p.eta) {
    second->pack_start(*text(" · 预计 ", 13), false, false);
    second->pack_start(*make<KvLabel>(chat_page::_hm(*p.eta), brand::kvMoney(13, {KvRole::ink})), false, false);
    second->pack_start(*text(" 送达", 13), false, false);
  }
  lines->pack_start(*second, false, false);
  card->pack_start(*lines, true, true);
  // An empty callback means the opener offers no way to the order, so no button is built.
  if (openOrder) {
    auto* label = text("看订单", 12, KvRole::green, 600, 1);
    padded(*label, 10, 4);
    Framed::Look look;
    look.radius = 100;
    look.fill = KvRole::green;
    look.fillOpacity = 0.12;
    auto* pill = tap(*make<Framed>(*label, look), openOrder, "order-chat-open-order");
    pill->set_valign(Gtk::ALIGN_CENTER);
    card->pack_start(*pill, false, false);
  }
  padded(*card, 16, 10);
  col->pack_start(*card, false, false);
  col->pack_start(*make<Gtk::Separator>(), false, false);
  if (p.progress) {
    auto* dots = make<Progress>(p.steps);
    dots->get_style_context()->add_class("order-chat-progress");
    dots->set_margin_top(6);
    dots->set_margin_bottom(6);
    col->pack_start(*dots, false, false);
  }
  return col;
}

// A centred pill that may wrap; it carries the state's service line as the first row of a loaded
// chat.
Gtk::Widget* servicePill(const std::string& line) {
  auto* l = text(line, 11, KvRole::secondary);
  l->set_line_wrap(true);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  padded(*l, 12, 5);
  Framed::Look look;
  look.radius = 100;
  look.fill = KvRole::hairline;
  look.fillOpacity = 0.7;
  auto* f = make<Framed>(*l, look);
  f->set_halign(Gtk::ALIGN_CENTER);
  f->get_style_context()->add_class("order-chat-service");
  return f;
}

}  // namespace

// Delegates so that the body and the app bar exist before the scaffold base, which takes them as
// arguments, is constructed. appBar() therefore runs before any member of the page is initialised
// and must not use one.
OrderChatPage::OrderChatPage(const PageContext& ctx, std::string orderNo, std::string title,
                             std::vector<std::string> quickReplies, std::function<void()> openOrder)
    : OrderChatPage(ctx, std::make_shared<OrderChatState>(ctx.api(), std::move(orderNo), std::move(title)),
                    std::move(quickReplies), std::move(openOrder), column(0), appBar()) {}

OrderChatPage::OrderChatPage(const PageContext& ctx, std::shared_ptr<OrderChatState> state,
                             std::vector<std::string> quickReplies, std::function<void()> openOrder, Gtk::Box* body, Bar bar)
    : KvPageScaffold(*body, [&bar] {
        KvPageOpts o;
        o.appBar = bar.bar;
        return o;
      }()),
      ctx_(ctx), state_(std::move(state)), quick_(std::move(quickReplies)), openOrder_(std::move(openOrder)),
      body_(*body), titleLabel_(bar.title), membersLabel_(bar.members) {
  get_style_context()->add_class("order-chat-page");
  // Created before the first redraw(), which reads the list's keys and sets new ones. Rows are
  // asked for by index through buildRow().
  list_ = make<lazy_list::LazyList>(0, [this](size_t i) { return buildRow(i); }, 60);
  body_.pack_start(pinned_, false, false);
  body_.pack_start(*list_, true, true);
  body_.pack_start(bottom_, false, false);
  // Lets the state empty the input without knowing the widget. field_ is null while the chat is
  // archived, hence the check.
  state_->clearField = [this] {
    if (field_) field_->set_text("");
  };
  state_->changed.connect([this] { redraw(); });
  // Draws the still unloaded state first, so the page has its frame at once; start() comes last,
  // when the hooks above are already in place for whatever it reports.
  redraw();
  show_all();
  state_->start();
}

// Replaces the kit bar's single title with a badge and two lines, title over members. The two
// labels are returned because redraw() fills them later.
OrderChatPage::Bar OrderChatPage::appBar() {
  auto* bar = backBar("");
  auto* box = dynamic_cast<Gtk::Box*>(bar);
  if (KvLabel* kitTitle = titleOf(*bar)) {
    // Without this the show_all() at the end of this method, or the page's own, would bring the
    // hidden kit title back.
    kitTitle->set_no_show_all(true);
    kitTitle->hide();
  }
  auto* icon = make<KvIcon>("receipt_long", 16, KvRole::accent);
  icon->set_size_request(30, 30);
  Framed::Look look;
  look.radius = 15;
  look.fill = KvRole::accentSoft;
  auto* badge = make<Framed>(*icon, look);
  badge->set_valign(Gtk::ALIGN_CENTER);
  auto* texts = column(0);
  texts->set_valign(Gtk::ALIGN_CENTER);
  KvLabel* title = text("", 16.5, KvRole::ink, 600, 1);
  title->set_xalign(0);
  title->get_style_context()->add_class("order-chat-title");
  KvLabel* members = text("", 11.5, KvRole::secondary, 400, 1);
  members->set_xalign(0);
  // Exempt from show_all() so that an empty second line takes no space; redraw() makes it visible
  // once there are members.
  members->set_no_show_all(true);
  members->get_style_context()->add_class("order-chat-members");
  texts->pack_start(*title, false, false);
  texts->pack_start(*members, false, false);
  if (box) {
    box->pack_start(*badge, false, false);
    box->pack_start(*texts, true, true);
  }
  bar->show_all();
  return {bar, title, members};
}

// Undoes what still points at this page: the pending scroll handler, the clearField hook and the
// state's mounted flag. A send in progress holds its own reference to the state, so the state can
// outlive the page and must not reach back into it.
OrderChatPage::~OrderChatPage() {
  if (clock_) {
    // A clock disposed with its window has dropped its handlers already.
    if (g_signal_handler_is_connected(clock_, afterPaint_)) g_signal_handler_disconnect(clock_, afterPaint_);
    g_object_unref(clock_);
  }
  state_->clearField = nullptr;
  state_->unmount();  // ends the poll and every load in flight
}

void OrderChatPage::send(const std::string& text, const std::string& kind) {
  // The lambda captures nothing and takes its data as by-value parameters, because these are
  // copied into the coroutine's frame; captures would vanish with the temporary lambda at the
  // first suspension.
  detach([](OrderChatPage* self, std::shared_ptr<OrderChatState> state, std::string text,
            std::string kind) -> Task<void> {
    Task<std::optional<std::string>> call = state->_send(text, kind);
    const auto error = co_await call;
    // The raw page pointer is used just after mounted() has said yes. The destructor unmounts the
    // state, so for a closed page the error is dropped.
    if (error && state->mounted()) self->ctx_.snack(*error);
  }(this, state_, text, kind));
}

// Called once by the constructor and then on every changed signal, so it must be cheap when
// nothing is new. Each section keeps a marker of what it last showed, such as pinnedDump_ or
// bottomMode_, and rebuilds when the marker differs.
void OrderChatPage::redraw() {
  const OrderChatState& s = *state_;
  // App bar: the title ("订单群" without one) and the members' names.
  titleLabel_->set_text(s.shownTitle());
  std::string names;
  for (const Json& m : s.members()) names += (names.empty() ? "" : "、") + lenient::textOr(m, "name");
  membersLabel_->set_text(names);
  membersLabel_->set_visible(!s.members().empty());
  // Pinned order.
  const std::string dump = s.order() ? s.order()->dump() : "";
  // The serialised order serves as its fingerprint: the card is rebuilt if any field changed, and
  // removed when the order is gone, as the text is then empty.
  if (dump != pinnedDump_) {
    pinnedDump_ = dump;
    kvClear(pinned_);
    if (s.order()) pinned_.pack_start(*pinnedCard(*s.order(), openOrder_), false, false);
    pinned_.show_all();
  }
  // Rows by key: an unchanged reply keeps every widget.
  std::vector<lazy_list::RowKey> keys;
  std::hash<std::string> h;
  if (s.loaded()) keys.push_back({"pill", h(s._serviceLine())});
  // A row is its message's index plus a version made from the content hash. Doubling frees the
  // lowest bit for the time heading: a hash of 10 gives 20 without a heading and 21 with one, so a
  // heading that appears or goes also rebuilds the row.
  for (size_t i = 0; i < s.messages().size(); ++i)
    keys.push_back({std::string("m").append(std::to_string(i)), h(s.messages()[i].dump()) * 2 + (s._timeBreak(i) ? 1 : 0)});
  // Fixed versions, because the content of these two rows does not depend on the state; the quick
  // replies just leave the list when the chat becomes read-only.
  if (!s.readonly() && !quick_.empty()) keys.push_back({"quick", 0});
  keys.push_back({"footer", 0});
  if (keys != list_->keyedRows()) list_->setKeyedRows(std::move(keys));
  // Bottom bar.
  const int mode = s.readonly() ? 1 : 0;
  // Rebuilt when the mode flips and not on each redraw, otherwise an incoming message would wipe a
  // half-typed text and take the focus.
  if (mode != bottomMode_) {
    bottomMode_ = mode;
    kvClear(bottom_);
    // The field it pointed to was in the box just cleared. It stays null in archived mode, which
    // the clearField hook and the send button check.
    field_ = nullptr;
    if (s.readonly()) {
      auto* notice = text("这一单的群已归档:还能翻,不能再发。有问题请走售后或客服工单", 12.5, KvRole::secondary);
      notice->set_line_wrap(true);
      notice->set_justify(Gtk::JUSTIFY_CENTER);
      notice->get_style_context()->add_class("order-chat-archived");
      padded(*notice, 16, 14);
      bottom_.pack_start(*notice, false, false);
    } else {
      auto* r = row(8);
      auto* field = make<KvField>("说点什么…");
      field->setLimit(200);
      field->get_style_context()->add_class("order-chat-field");
      field->signal_activate().connect([this, field] { send(field->get_text(), "text"); });
      field_ = field;
      auto* sendButton = make<KvTap>([this] {
        if (field_) send(field_->get_text(), "text");
      });
      sendButton->add(*make<KvIcon>("send", 22, KvRole::accent));
      sendButton->set_tooltip_text("发送");
      sendButton->get_style_context()->add_class("order-chat-send");
      r->pack_start(*field, true, true);
      r->pack_start(*sendButton, false, false);
      padded(*r, 12, 8);
      bottom_.pack_start(*r, false, false);
    }
    bottom_.show_all();
  }
  // One jump per change in the message count, so a redraw for another reason leaves the reader's
  // scroll position alone.
  if (s.countChanges() != jumpedFor_) {
    jumpedFor_ = s.countChanges();
    jumpAfterFrame();
  }
}

// Scrolls to the end once the new rows have been laid out. Right after setKeyedRows() the list's
// extent is not yet up to date, so the jump waits for the frame clock's after-paint, which follows
// layout in the same frame.
void OrderChatPage::jumpAfterFrame() {
  GdkFrameClock* clock = list_->get_frame_clock() ? list_->get_frame_clock()->gobj() : nullptr;
  // An unrealised list has no clock to wait for. A non-null clock_ means a jump is already
  // pending, and that one suffices: it reads the maximum offset when it fires, not now.
  if (clock == nullptr || clock_ != nullptr) return;
  clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));  // held: a window may drop its clock first
  afterPaint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(guarded::callback<[](GdkFrameClock*, gpointer data) {
                                   auto* self = static_cast<OrderChatPage*>(data);
                                   // Fires once: it disconnects while it still holds the clock,
                                   // then drops the reference and clears both fields, so the
                                   // destructor has nothing left to release and a later jump can
                                   // be scheduled.
                                   g_signal_handler_disconnect(self->clock_, self->afterPaint_);
                                   g_object_unref(self->clock_);
                                   self->clock_ = nullptr;
                                   self->afterPaint_ = 0;
                                   self->list_->scrollToOffset(self->list_->maxScrollOffset());
                                 }>),
                                 this);
  // Asks for a frame, since an idle window might otherwise not paint and the handler would wait.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

// Turns a row key from redraw() into its widget. It reads the state at the time of the call, so
// the keys and the messages must belong together; redraw() keeps them in step after each change.
Gtk::Widget* OrderChatPage::buildRow(size_t i) {
  const auto& keys = list_->keyedRows();
  // An index past the current keys yields an empty box instead of reading out of range.
  if (i >= keys.size()) return make<Gtk::Box>();
  const std::string& key = keys[i].key;
  const OrderChatState& s = *state_;
  Gtk::Widget* w;
  if (key == "pill") {
    w = servicePill(s._serviceLine());
  } else if (key == "quick") {
    auto* wrap = make<KvWrapBox>(8);
    for (const auto& q : quick_) {
      auto* l = text(q, 13, KvRole::ink, 400, 1);
      padded(*l, 12, 6);
      Framed::Look look;
      look.radius = 100;
      look.fill = KvRole::surface;
      look.line = KvRole::hairline;
      // Each button keeps its own copy of the reply and sends it with the kind "quick", where the
      // input field sends "text".
      wrap->add(*tap(*make<Framed>(*l, look), [this, q] { send(q, "quick"); }, "order-chat-quick"));
    }
    w = wrap;
  } else if (key == "footer") {
    auto* r = row(4);
    r->pack_start(*make<KvIcon>("lock", 12, KvRole::tertiary), false, false);
    auto* l = text("群里不出现手机号;送达 24 小时后自动归档,还能翻,不能再发。", 11, KvRole::tertiary);
    l->set_line_wrap(true);
    r->pack_start(*l, false, false);
    r->set_halign(Gtk::ALIGN_CENTER);
    w = r;
  } else {
    // The three fixed keys were handled above, so this one is "m" and an index: "m12" gives
    // message 12.
    const size_t m = std::stoul(key.substr(1));
    auto* col = column(6);
    // The heading shares the message's row, which is why the row's version in redraw() includes
    // the same flag.
    if (s._timeBreak(m)) {
      auto* t = text(chat_page::_dayTime(lenient::textOr(s.messages()[m], "created_at")), 11, KvRole::tertiary);
      t->set_halign(Gtk::ALIGN_CENTER);
      t->get_style_context()->add_class("order-chat-time");
      col->pack_start(*t, false, false);
    }
    col->pack_start(*bubble(ctx_.api(), s.messages()[m]), false, false);
    w = col;
  }
  padded(*w, 12, 5);
  w->show_all();
  return w;
}

namespace chat_page {

// Takes its arguments by value, because the coroutine's frame has to own them across the await. It
// finishes when the task returned by push() does.
Task<void> openOrderChat(PageContext ctx, std::string orderNo, std::string title, std::vector<std::string> quickReplies,
                         std::function<void()> openOrder) {
  auto* page = make<OrderChatPage>(ctx, std::move(orderNo), std::move(title), std::move(quickReplies),
                                   std::move(openOrder));
  Task<void> shown = ctx.push(page, "/order-chat");
  co_await shown;
}

}  // namespace chat_page
