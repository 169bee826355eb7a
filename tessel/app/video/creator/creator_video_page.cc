/*
 * Draws the creator's page of one upload and turns its buttons into calls on CreatorVideoState.
 * openCreatorVideo pushes the page and waits for its result, which is true only after a deletion.
 * The constructor opens the state; from then on each change it signals schedules redraw(), which
 * shows a spinner, an error view with retry, or a lasting shell whose column is refilled from
 * content(). The state asks its questions and shows its messages through the callbacks built in
 * ui(). The chart belongs to the page, not to the column, so it must be taken out of its parent
 * before the widgets around it are destroyed.
 */
#include "app/video/creator/creator_video_page.h"

#include <cmath>

#include "app/video/creator/stats_line_chart.h"
#include "app/video/creator/upload_page.h"
#include "app/video/nav.h"
#include "app/video/video_cards.h"
#include "runtime/clipboard.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/common/common.h"
#include "shared/kit/brand.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_pull_refresh.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"

namespace creator_video_page {

namespace parts {

using creator_video::Tone;
using kit_bits::text;
using page_kit::make;

constexpr int kSide = 18;

// Writes all four margins, so it replaces those set earlier on the widget; a caller that wants
// another value must set it afterwards. Returns the widget so that the call can sit inside
// pack_start.
Gtk::Widget* side(Gtk::Widget& w, int top = 0, int bottom = 0) {
  w.set_margin_start(kSide);
  w.set_margin_end(kSide);
  w.set_margin_top(top);
  w.set_margin_bottom(bottom);
  return &w;
}

// A surface box with a hairline border and corner radius 12.
Gtk::Box* card(int spacing) {
  auto* box = page_kit::column(spacing);
  box->get_style_context()->add_class("kv-card");
  return box;
}

// A line of body text with line height 1.5 (wraps).
KvLabel* note(const std::string& s, double size, KvInk color) {
  TextStyle style = brand::ui(size, {color});
  style.height = 1.5;
  auto* l = make<KvLabel>(s, style);
  l->set_line_wrap(true);
  // WORD_CHAR also breaks inside a word, so a long unbroken text such as a pasted address cannot
  // force the page wider than the window.
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->align(0);
  return l;
}

// kvButton takes only a label, so it is made with an empty one and its child is then swapped for
// an icon and text row. A Gtk::Button holds a single child: remove() must come before add().
Gtk::Button* outlined(const std::string& icon, const std::string& label, std::function<void()> onTap,
                      const std::string& cls) {
  auto* b = kvButton("", "outlined", std::move(onTap));
  auto* row = page_kit::row(6);
  row->pack_start(*make<KvIcon>(icon, 18, KvRole::ink), false, false);
  row->pack_start(*text(label, 13), false, false);
  b->remove();
  b->add(*row);
  b->get_style_context()->add_class(cls);
  return b;
}

}  // namespace parts

// Second step of the colour mapping: creator_video::toneOf turns a CreatorTone into a Tone, and
// this turns the Tone into a palette role. A tone without a case of its own gets the secondary
// ink.
KvInk inkOf(creator_video::Tone t) {
  using creator_video::Tone;

  switch (t) {
    case Tone::amber:
      return KvRole::amber;
    case Tone::red:
      return KvRole::red;
    case Tone::green:
      return KvRole::green;
    case Tone::accent:
      return KvRole::accent;
    default:
      return KvRole::secondary;
  }
}

// The same result slot goes to the page and to the navigator's push. A page left without a result
// gives an empty optional, which value_or turns into false, so callers can read true as "the
// upload is gone".
Task<bool> openCreatorVideo(PageContext ctx, std::string vid) {
  Returns<bool> result;
  auto* page = page_kit::make<CreatorVideoPage>(ctx, std::move(vid), result);
  Task<std::optional<bool>> shown = ctx.navigator().push(page, result);
  const std::optional<bool> closed = co_await std::move(shown);
  co_return closed.value_or(false);
}

}  // namespace creator_video_page

using namespace creator_video_page::parts;
using creator_video::Action;
using creator_video_page::inkOf;

namespace {
KvPageOpts videoPageOpts() {
  KvPageOpts o;
  o.appBar = page_kit::backBar("稿件详情");
  o.maxWidth = 720;
  return o;
}
}  // namespace

// Delegates so that the body box exists before the base class is built: KvPageScaffold needs it as
// an argument and body_ must refer to that same box.
CreatorVideoPage::CreatorVideoPage(const PageContext& ctx, std::string vid, Returns<bool> result)
    : CreatorVideoPage(ctx, std::move(vid), std::move(result), page_kit::column(0)) {}

// ui() runs inside this initialiser list, before state_ holds anything. It may use life_, which is
// declared first, but its callbacks can only touch state_ once they are called later.
CreatorVideoPage::CreatorVideoPage(const PageContext& ctx, std::string vid, Returns<bool> result, Gtk::Box* body)
    : KvPageScaffold(*body, videoPageOpts()),
      ctx_(ctx),
      result_(std::move(result)),
      state_(std::make_shared<creator_video::CreatorVideoState>(ctx.api(), std::move(vid), ui())),
      body_(*body),
      chart_(std::make_unique<StatsLineChart>()) {
  get_style_context()->add_class("creator-video-page");
  // A change only schedules a redraw. emit() can be reached from a click on a figure or button
  // inside column_, and redrawing on the spot would destroy the widget whose handler is still
  // running.
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->open();
  // Draws at once instead of waiting for the first signal, so the page has content from the start.
  redraw();
}

// Coroutines of the state hold it by shared_ptr and can outlive the page, so close() is called
// here rather than left to the state's destructor. The chart is unparented because chart_ owns it
// and will delete it, while the container around it goes separately.
CreatorVideoPage::~CreatorVideoPage() {
  state_->close();
  if (auto* parent = chart_->get_parent()) parent->remove(*chart_);
}

// Builds the callbacks through which the state reaches the screen. toast and closeDeleted are
// called after a server reply, when the page may be gone, so they test the life guard before
// touching `this`.
creator_video::CreatorVideoUi CreatorVideoPage::ui() {
  creator_video::CreatorVideoUi u;
  const WeakGuard alive = life_.guard();
  u.toast = [this, alive](const std::string& t) {
    if (alive) common::vToast(*this, t);
  };
  // Serves both questions the state asks, discarding a change and deleting the upload; both are
  // styled as dangerous.
  u.confirm = [this](creator_video::ConfirmAsk ask) {
    common::ConfirmOpts o;
    o.body = ask.body;
    o.danger = true;
    o.ok = ask.ok;
    return common::vConfirm(*this, ask.title, o);
  };
  u.askAppeal = [this] {
    common::PromptOpts o;
    o.hint = "说说为什么觉得判得不对(至少 5 个字)";
    o.maxLines = 4;
    o.ok = "提交申诉";
    // The same check the state's rules define, so the prompt and the state agree on the shortest
    // appeal.
    o.validate = creator_video::appealCheck;
    return common::vPrompt(*this, 500, "申诉", o);
  };
  // This lambda is a coroutine and reads `this` from its closure. The closure lives in the state's
  // ui_, and CreatorVideoState::edit holds the state while it waits, so it lasts long enough. The
  // editor's own result is dropped: the state reloads whatever it was.
  u.edit = [this]() -> Task<void> {
    Task<bool> editing = upload_page::openUploadPage(ctx_, state_->vid());
    co_await std::move(editing);
  };
  u.closeDeleted = [this, alive](const std::string& t) {
    if (!alive) return;
    // The overlay host is looked up before the page closes, since a closed page may no longer lead
    // to it. After result_.close only locals and the text are used, never a member, and the
    // message outlives the page on the host.
    overlay::Host* host = overlay::of(*this);
    result_.close(true);
    if (host) {
      overlay::SnackOptions o;
      o.duration = overlay::Ms(4000);
      host->showSnackbar(t, o);
    }
  };
  return u;
}

// Three outcomes: no upload yet (error or spinner), first upload (build the shell, then fill it),
// later changes (refill only). Keeping the shell means the scroller and pull-to-refresh survive a
// redraw, and with them the scroll position and a refresh in progress.
void CreatorVideoPage::redraw() {
  const auto& s = *state_;
  if (!s.upload()) {
    // replace() below discards the old children; the chart must not be among them.
    if (auto* parent = chart_->get_parent()) parent->remove(*chart_);
    // A null overlay_ is the mark that the shell must be built. The other shell pointers are only
    // used past that check.
    overlay_ = nullptr;
    column_ = nullptr;
    if (s.loadError()) {
      page_kit::replace(body_, common::videoErrorView(s.loadError(), [this] { detach(state_->load()); }));
    } else {
      page_kit::replace(body_, page_kit::spinner());
    }
    body_.show_all();
    return;
  }
  if (!overlay_) {
    column_ = page_kit::column(0);
    scroller_ = page_kit::scroller(*column_);
    auto* holder = page_kit::column(0);
    auto* pull = make<KvPullRefresh>(*scroller_, [this] {
      // State, guard and pull widget are passed as coroutine parameters, not captured: the inner
      // lambda is a temporary that dies at the end of this statement, while parameters are kept in
      // the coroutine's frame. The guard is tested after the load because the pull widget dies
      // with the page.
      auto state = state_;
      const WeakGuard alive = life_.guard();
      detach([](std::shared_ptr<creator_video::CreatorVideoState> st, WeakGuard g, KvPullRefresh* p) -> Task<void> {
        Task<void> loading = st->load();
        co_await std::move(loading);
        if (g) p->setRefreshing(false);
      }(state, alive, pull_));
    });
    // The refresh callback reads pull_ when it runs, not when it is made, so assigning it after
    // construction is early enough.
    pull_ = pull;
    holder->pack_start(*pull, false, false);
    holder->pack_start(*scroller_, true, true);
    overlay_ = make<Gtk::Overlay>();
    overlay_->add(*holder);
    // While an action runs, this box lies over the whole page and swallows clicks, touches and
    // scrolling, so a second action cannot be started by pointer. It has no visible window and
    // therefore paints nothing, and being above its child makes it get the events first.
    eater_ = make<Gtk::EventBox>();
    eater_->set_visible_window(false);
    eater_->set_above_child(true);
    eater_->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK |
                       Gdk::TOUCH_MASK);
    // Returning true ends the handling of the event here.
    eater_->signal_event().connect([](GdkEvent*) { return true; });
    eater_->get_style_context()->add_class("busy-eater");
    overlay_->add_overlay(*eater_);
    page_kit::replace(body_, overlay_);
    body_.show_all();
  }
  // On every redraw the chart leaves its old section before kvClear empties the column;
  // statsSection() puts it back if there are figures to draw.
  if (auto* parent = chart_->get_parent()) parent->remove(*chart_);
  kvClear(*column_);
  column_->pack_start(*content(), false, false);
  // Only the column is shown, not the whole body: show_all on the body would also reveal the
  // eater. The first build does just that, which is why its visibility is set last.
  column_->show_all();
  eater_->set_visible(s.busy());
}

// Builds the whole column anew from the current record. Callers must make sure that
// state_->upload() is set, since this and the section methods dereference it unchecked.
Gtk::Widget* CreatorVideoPage::content() {
  const auto& v = *state_->upload();
  auto* col = page_kit::column(0);
  col->set_margin_bottom(32);
  col->pack_start(*header(), false, false);
  for (const video::CreatorTag& t : creator_models::creatorTags(v)) {
    // A tag without detail already says everything as a chip in header(); only those with a reason
    // get a line of text here.
    if (t.detail.empty()) continue;
    auto* l = note(t.label + ":" + t.detail, 12, t.tone == video::CreatorTone::bad ? KvRole::red : KvRole::secondary);
    col->pack_start(*side(*l, 0, 6), false, false);
  }
  if (auto card = creator_video::pendingCard(v)) col->pack_start(*pending(*card), false, false);
  col->pack_start(*actions(), false, false);
  if (v.canAppeal())
    col->pack_start(*side(*note("每个结论只能申诉一次,由另一名审核员复核(不是原来那位)。改了稿件直接重新提交就行,不用申诉。",
                                11, KvRole::secondary),
                          0, 8),
                    false, false);
  col->pack_start(*make<VSection>("数据"), false, false);
  col->pack_start(*statsSection(), false, false);
  col->pack_start(*make<VSection>("分 P"), false, false);
  col->pack_start(*partsSection(), false, false);
  col->pack_start(*make<VSection>("审核记录"), false, false);
  col->pack_start(*decisions(), false, false);
  return col;
}

Gtk::Widget* CreatorVideoPage::header() {
  const auto& v = *state_->upload();
  auto* row = page_kit::row(12);
  side(*row, 12, 10);
  // A copy, because the cover may be filled in: when the card has none, the creator's preview
  // stands in for it.
  video::VideoCard card = v.card();
  if (card.cover.empty()) card.cover = v.coverPreview();
  auto* cover = make<video::VideoCover>(card, 8, card.durationMs > 0);
  // Keeps the cover at a ratio of 1.6: 148 / 1.6 = 92.5, rounded to 93 pixels high.
  cover->set_size_request(148, static_cast<int>(std::round(148 / 1.6)));
  cover->set_valign(Gtk::ALIGN_START);
  cover->set_hexpand(false);
  cover->set_vexpand(false);
  row->pack_start(*cover, false, false);
  auto* col = page_kit::column(6);
  col->pack_start(*text(v.displayTitle(), 14, KvRole::ink, 600, 3), false, false);
  std::vector<Gtk::Widget*> tags;
  // Progress comes from the running uploads, not from the server's record, so this chip comes on
  // top of the status tags and goes away when no progress is reported.
  if (auto p = state_->uploadProgress())
    tags.push_back(make<VTag>("上传中 " + video::uploadPercent(*p), KvRole::amber));
  for (const video::CreatorTag& t : creator_models::creatorTags(v))
    tags.push_back(make<VTag>(t.label, inkOf(creator_video::toneOf(t.tone))));
  col->pack_start(*kv_wrap::flow(tags, 6), false, false);
  col->pack_start(*text(creator_video::timeLine(v), 11, KvRole::secondary), false, false);
  row->pack_start(*col, true, true);
  return row;
}

// Turns the prepared card into widgets; which lines and buttons appear was decided by
// creator_video::pendingCard. The handlers capture only `this`, as `c` is gone once content()
// returns.
Gtk::Widget* CreatorVideoPage::pending(const creator_video::PendingCard& c) {
  auto* box = card(0);
  side(*box, 4, 10);
  auto* inner = page_kit::column(0);
  inner->set_margin_start(14);
  inner->set_margin_end(14);
  inner->set_margin_top(12);
  inner->set_margin_bottom(10);
  inner->pack_start(*text(c.title, 13, KvRole::ink, 600), false, false);
  auto* l2 = note("线上仍是改之前那一版,改动审核通过后才换上去。", 12, KvRole::secondary);
  l2->set_margin_top(4);
  inner->pack_start(*l2, false, false);
  // Either text may be empty, for example the time while the change is still being edited, and
  // then leaves no gap.
  for (const std::string* s : {&c.summary, &c.submitted}) {
    if (s->empty()) continue;
    auto* l = note(*s, 12, KvRole::secondary);
    l->set_margin_top(4);
    inner->pack_start(*l, false, false);
  }
  if (!c.reason.empty()) {
    auto* l = note(c.reason, 12, KvRole::red);
    l->set_margin_top(4);
    inner->pack_start(*l, false, false);
  }
  if (c.discard) {
    auto* buttons = page_kit::row(4);
    buttons->set_halign(Gtk::ALIGN_END);
    auto* drop = kvButton("放弃改动", "text", [this] { detach(state_->discard()); });
    drop->get_style_context()->add_class("pending-discard");
    buttons->pack_start(*drop, false, false);
    // Nested under discard, which matches the card's rule that a change can be resumed only if it
    // can be discarded.
    if (c.resume) {
      auto* resume = kvButton("接着改", "text", [this] { detach(state_->edit()); });
      resume->get_style_context()->add_class("pending-resume");
      buttons->pack_start(*resume, false, false);
    }
    inner->pack_start(*buttons, false, false);
  }
  box->pack_start(*inner, false, false);
  return box;
}

// The buttons follow the order of actionsOf, which also decides which of them exist. Each handler
// detaches a coroutine of the state, which keeps itself alive until it ends.
Gtk::Widget* CreatorVideoPage::actions() {
  const auto& v = *state_->upload();
  std::vector<Gtk::Widget*> buttons;
  for (Action a : creator_video::actionsOf(v)) {
    switch (a) {
      case Action::edit:
        buttons.push_back(outlined("edit", "编辑", [this] { detach(state_->edit()); }, "action-edit"));
        break;
      case Action::watch:
        buttons.push_back(outlined("play_arrow", "去看看", [this] { detach(nav::openVideo(ctx_, state_->vid())); },
                                   "action-watch"));
        break;
      case Action::copyLink:
        buttons.push_back(outlined("link", "复制链接",
                                   [this] {
                                     // Reads the upload at the time of the click, so the link
                                     // copied is that of the latest record, not of the one the
                                     // button was drawn from.
                                     if (!state_->upload()) return;
                                     clipboard::setText(creator_video::shareLink(*state_->upload()));
                                     common::vToast(*this, "链接已复制");
                                   },
                                   "action-copy"));
        break;
      case Action::appeal:
        buttons.push_back(outlined("gavel", "申诉", [this] { detach(state_->appeal()); }, "action-appeal"));
        break;
      // Built by hand since outlined() always draws in the normal ink and this one is red, without
      // a frame.
      case Action::remove: {
        auto* b = kvButton("", "text", [this] { detach(state_->remove()); });
        auto* row = page_kit::row(6);
        row->pack_start(*make<KvIcon>("delete", 18, KvRole::red), false, false);
        row->pack_start(*text("删除", 13, KvRole::red), false, false);
        b->remove();
        b->add(*row);
        b->get_style_context()->add_class("action-delete");
        buttons.push_back(b);
        break;
      }
    }
  }
  auto* wrap = kv_wrap::flow(buttons, 8);
  return side(*wrap, 4, 10);
}

// Two early returns leave the chart without a parent: an upload never published has no figures to
// show, and a published one may lack them because their request failed. The page still owns the
// chart, so it can be packed again on a later redraw.
Gtk::Widget* CreatorVideoPage::statsSection() {
  const auto& s = *state_;
  const auto& v = *s.upload();
  auto* col = page_kit::column(0);
  side(*col, 0, 8);
  if (!v.card().publishedAt) {
    col->pack_start(*text("发布之后这里会有播放、点赞、硬币这些数据", 12, KvRole::secondary), false, false);
    return col;
  }
  if (!s.stats()) {
    col->pack_start(*text("数据暂时没拉到,下拉刷新再试", 12, KvRole::secondary), false, false);
    return col;
  }
  auto* box = card(0);
  auto* grid = make<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  // totals() gives one number for each entry of metrics(), in the same order, so one index serves
  // both.
  const auto totals = s.totals();
  const auto& metrics = creator_video::metrics();
  for (size_t i = 0; i < metrics.size(); ++i) {
    const bool on = metrics[i].key == s.metric();
    auto* cell = page_kit::column(2);
    cell->set_margin_top(6);
    cell->set_margin_bottom(6);
    auto* n = make<KvLabel>(models::vCount(totals[i]), brand::kvFigure(16, {on ? KvRole::accent : KvRole::ink, 600, {}}));
    n->align(0.5);
    cell->pack_start(*n, false, false);
    cell->pack_start(text(metrics[i].label, 11, on ? KvRole::accent : KvRole::secondary)->align(0.5), false, false);
    const std::string key = metrics[i].key;
    auto* t = kit_bits::tap(*cell, [this, key] { state_->selectMetric(key); }, "metric-" + key);
    // Four figures to a row: index 5 goes to column 1 of row 1. With seven metrics the second row
    // has three.
    grid->attach(*t, static_cast<int>(i % 4), static_cast<int>(i / 4));
  }
  box->pack_start(*grid, false, false);
  col->pack_start(*box, false, false);
  auto* caption = text(s.statsCaption(), 11, KvRole::secondary);
  caption->set_margin_top(12);
  col->pack_start(*caption, false, false);
  chart_->set_margin_top(8);
  // Days and values are read from the same list of the reply, so they match by position.
  chart_->setData(s.statDays(), s.statValues(), creator_video::metricLabel(s.metric()));
  col->pack_start(*chart_, false, false);
  return col;
}

Gtk::Widget* CreatorVideoPage::partsSection() {
  const auto& v = *state_->upload();
  auto* col = page_kit::column(0);
  if (v.parts().empty()) {
    col->pack_start(*side(*text("还没有视频", 12, KvRole::secondary), 0, 8), false, false);
    return col;
  }
  for (size_t i = 0; i < v.parts().size(); ++i) {
    const creator_video::PartLine line = creator_video::partLine(v, i);
    auto* row = page_kit::row(12);
    side(*row, 4, 4);
    // The badge text is captured by value because drawing happens later, long after `line` has
    // gone.
    auto* badge = make<KvCanvas>(28, 28, [label = line.badge](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h,
                                                               const KvColors& c) {
      brand_paint::setColor(cr->cobj(), c.raised);
      cr->arc(w / 2.0, h / 2.0, 14, 0, 2 * M_PI);
      cr->fill();
      auto layout = Pango::Layout::create(cr);
      layout->set_text(label);
      Pango::FontDescription font("sans");
      // An absolute size is given in Pango units of a pixel, so the text is 11 pixels high
      // whatever the font resolution, and fits the fixed circle.
      font.set_absolute_size(11 * PANGO_SCALE);
      layout->set_font_description(font);
      int lw = 0, lh = 0;
      layout->get_pixel_size(lw, lh);
      brand_paint::setColor(cr->cobj(), c.ink);
      // Centres the text by its measured size: a label 12 wide in a box of 28 starts at x = 8.
      cr->move_to((w - lw) / 2.0, (h - lh) / 2.0);
      layout->show_in_cairo_context(cr);
    });
    badge->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*badge, false, false);
    auto* texts = page_kit::column(2);
    texts->pack_start(*text(line.title, 14, KvRole::ink, 400, 1), false, false);
    texts->pack_start(*text(line.subtitle, 12, inkOf(line.tone)), false, false);
    row->pack_start(*texts, true, true);
    row->get_style_context()->add_class("part-row");
    col->pack_start(*row, false, false);
  }
  return col;
}

// One row per decision, in the order decisionRows gives. Empty fields add no line, so a plain
// decision takes just its title and time.
Gtk::Widget* CreatorVideoPage::decisions() {
  const auto rows = creator_video::decisionRows(*state_->upload());
  auto* col = page_kit::column(0);
  if (rows.empty()) {
    col->pack_start(
        *side(*note("还没有审核记录。所有投稿先审后发,结果也会在「互动消息 → 系统通知」里告诉你。", 12, KvRole::secondary)),
        false, false);
    return col;
  }
  for (const creator_video::DecisionRow& r : rows) {
    auto* row = page_kit::row(10);
    side(*row, 0, 12);
    auto* dot = make<KvCanvas>(8, 8, [tone = r.dot](const Cairo::RefPtr<Cairo::Context>& cr, int, int, const KvColors& c) {
      // Rows carry only red, amber or green, so whatever is neither of the first two is drawn
      // green.
      brand_paint::setColor(cr->cobj(), tone == Tone::red ? c.red : tone == Tone::amber ? c.amber : c.green);
      cr->arc(4, 4, 4, 0, 2 * M_PI);
      cr->fill();
    });
    dot->set_valign(Gtk::ALIGN_START);
    dot->set_margin_top(5);
    row->pack_start(*dot, false, false);
    auto* texts = page_kit::column(2);
    auto* head = page_kit::row(8);
    head->pack_start(*text(r.title, 13, KvRole::ink, 600), false, false);
    if (!r.time.empty()) head->pack_end(*text(r.time, 11, KvRole::secondary), false, false);
    texts->pack_start(*head, false, false);
    if (!r.reason.empty()) texts->pack_start(*text(r.reason, 12, KvRole::secondary), false, false);
    if (!r.note.empty()) texts->pack_start(*note(r.note, 12, KvRole::secondary), false, false);
    if (!r.appeal.empty()) texts->pack_start(*text(r.appeal, 12, KvRole::amber), false, false);
    if (r.appealable) texts->pack_start(*text("可以申诉", 12, KvRole::accent), false, false);
    row->pack_start(*texts, true, true);
    col->pack_start(*row, false, false);
  }
  return col;
}
