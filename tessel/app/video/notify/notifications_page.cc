/*
 * Presents the user's interactions and moderation results as a chat with a bot: a reversed list of
 * cards with day labels, an unread divider and a footnote, above a bar for muting and badge
 * settings. NotificationsState supplies the items and VideoNotifyPrefs the settings, and a change
 * in either schedules a redraw. showBody() picks the login gate, spinner, error, empty notice or
 * list; rows() turns the items into keyed rows, and buildRow() makes a row's widget when the list
 * asks for it. A tap becomes a Target, which go() carries out.
 */
#include "app/video/notify/notifications_page.h"

#include <algorithm>
#include <cmath>

#include "shared/common/day_labels.h"
#include "app/destinations.h"
#include "app/session.h"
#include "app/video/nav.h"
#include "shared/service/notify_prefs.h"
#include "shared/service/notify_watch.h"
#include "shared/client/api_client.h"
#include "shared/client/api_config.h"
#include "runtime/text.h"
#include "shared/common/common.h"
#include "shared/common/common_text.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/motion.h"
#include "shared/kit/page_kit.h"
#include "shared/kit/wrap_box.h"
#include "shared/models/chat_lenient.h"

using namespace page_kit;
using notifications_page::Target;
using video::NotifyItem;
namespace nf = notify_format;
namespace lenient = chat::lenient;

namespace {

constexpr const char* kFootNote =
    "这个会话只收别人对你的互动 —— 视频、动态、音乐的回复、@、赞、关注、转发,还有审核和处罚结果,不会往这儿塞推荐和活动。平台公告在「Corvane」里。";

// The settings sheet looks these up with at(), which throws on an unknown key. A kind added to
// notifyKinds() therefore needs an entry here too.
const std::map<std::string, std::string>& subtitles() {
  static const std::map<std::string, std::string> s{
      {"reply", "评论、回复了你的视频、动态或歌"},
      {"at", "在评论或动态里 @ 了你"},
      {"like", "视频、动态、评论收到的赞,同一条合并成一条"},
      {"follow", "有人关注了你,同一天的合并成一条"},
      {"repost", "转发了你的动态"},
      {"quote", "引用了你的动态"},
      {"system", "审核结果、下架、处罚和申诉结果"}};
  return s;
}

// WRAP_WORD_CHAR also breaks inside a word when it is wider than the line, so a long address or an
// unspaced run cannot force the card wider.
KvLabel* wrapped(const std::string& s, double size, KvInk ink, int weight = 400) {
  auto* l = make<KvLabel>(s, brand::kvSans(size, {ink, weight, {}}));
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return l;
}

// An absent record gives an empty string, which lets callers treat "no record" and "no such text"
// alike.
std::string mapText(const std::optional<video::Json>& m, const char* key) {
  return m ? lenient::_str(lenient::at(*m, key)) : "";
}

// A card at most 300 px wide and 28 px narrower than its row, on the left as a bot's
// message is.
class CardSlot : public KvHeightForWidthBox {
 public:
  explicit CardSlot(Gtk::Widget& card) : card_(card) {
    pack_start(card, false, false);
  }

 protected:
  // The 28 px are the 14 px insets on both sides. A row of 400 gives a card of 300, a row of 320
  // gives 292, and a row narrower than 28 gives 0 instead of a negative width.
  static int cardWidth(int width) { return std::max(0, std::min(300, width - 28)); }
  int heightFor(int width) const override {
    int min = 0, nat = 0;
    card_.get_preferred_height_for_width(cardWidth(width), min, nat);
    // The extra 8 px are the 4 px above and below the card that on_size_allocate() leaves free;
    // the two must change together.
    return nat + 8;
  }
  void get_preferred_width_vfunc(int& min, int& nat) const override {
    // A minimum of 0 lets the row shrink with the window. The natural 328 is the full 300 px card
    // plus its insets.
    min = 0;
    nat = 328;
  }
  // The base class is not called, because its box layout would stretch the card over the whole
  // row. The slot records its own allocation and places the card by hand.
  void on_size_allocate(Gtk::Allocation& a) override {
    set_allocation(a);
    Gtk::Allocation c(a.get_x() + 14, a.get_y() + 4, cardWidth(a.get_width()), std::max(0, a.get_height() - 8));
    card_.size_allocate(c);
  }

 private:
  Gtk::Widget& card_;
};

// The message-like frame: 12 px corners, the bottom-left one 4 px with a tail.
class Bubble : public Gtk::Box {
 public:
  explicit Bubble(bool tail) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), tail_(tail) {
    get_style_context()->add_class("notify-card");
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const KvColors& p = kv_style::paletteOf(*this);
    const double w = get_allocated_width(), h = get_allocated_height();
    const double r = 12, bl = tail_ ? 4 : 12;
    cairo_t* c = cr->cobj();
    // The arcs run clockwise from the top left, and cairo joins each to the next with a straight
    // line, so the four corners alone describe the frame. The half pixel offset centres the 1 px
    // stroke on a pixel and keeps it sharp.
    cairo_new_path(c);
    cairo_arc(c, 0.5 + r, 0.5 + r, r, M_PI, 1.5 * M_PI);
    cairo_arc(c, w - 0.5 - r, 0.5 + r, r, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(c, w - 0.5 - r, h - 0.5 - r, r, 0, 0.5 * M_PI);
    cairo_arc(c, 0.5 + bl, h - 0.5 - bl, bl, 0.5 * M_PI, M_PI);
    cairo_close_path(c);
    brand_paint::setColor(c, p.surface);
    // The fill keeps the path so that the stroke can follow the same outline. The children are
    // drawn last, on top of both.
    cairo_fill_preserve(c);
    brand_paint::setColor(c, p.hairline);
    cairo_set_line_width(c, 1);
    cairo_stroke(c);
    return Gtk::Box::on_draw(cr);
  }

 private:
  bool tail_;
};

// Round faces 22 px apart by 15, the first on top.
class Face : public Gtk::Box {
 public:
  Face(const video::VPerson& person, ApiClient& api) {
    set_size_request(22, 22);
    KvImageOpts o;
    o.circle = true;
    // The 19 px picture sits centred on a 22 px disc in the surface colour, which leaves a ring of
    // 1.5 px that separates overlapping faces.
    auto* img = make<KvImage>(person.avatar.empty() ? "" : api.resolveUrl(person.avatar), person.name, 19, o);
    img->set_halign(Gtk::ALIGN_CENTER);
    img->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*img, true, true);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    brand_paint::setColor(cr->cobj(), kv_style::paletteOf(*this).surface);
    cr->arc(11, 11, 11, 0, 2 * M_PI);
    cr->fill();
    return Gtk::Box::on_draw(cr);
  }
};

Gtk::Widget* faces(const std::vector<video::VPerson>& people, ApiClient& api) {
  auto* fixed = make<Gtk::Fixed>();
  const int n = int(people.size());
  // Each face after the first adds 15 px, so three take 2 * 15 + 22 = 52 px. The formula needs at
  // least one person, and _mergedCard() calls this only when there is one.
  fixed->set_size_request((n - 1) * 15 + 22, 22);
  // Added last to first: the later child draws over the earlier.
  for (int i = n - 1; i >= 0; --i) fixed->put(*make<Face>(people[size_t(i)], api), i * 15, 0);
  fixed->set_valign(Gtk::ALIGN_START);
  return fixed;
}

// Names and texts come from other users and end up in Pango markup, where a bare "<" or "&" would
// make the label fail to parse. Whatever goes into set_markup() passes through this or bold().
std::string escape(const std::string& s) { return Glib::Markup::escape_text(s); }
std::string bold(const std::string& s) { return "<span weight=\"600\">" + escape(s) + "</span>"; }

// Fingerprint of an item's content, used as the version in its row key. The id alone would not
// reveal that a merged like gained another person or that a comment's text changed. The \x1f
// between fields keeps neighbours apart: text "a1" with count 2 and text "a" with count 12 would
// otherwise read the same.
uint64_t versionOf(const NotifyItem& i) {
  std::string print = std::to_string(i.id) + '\x1f' + nf::notifyHeadline(i) + '\x1f' + i.text + '\x1f' +
                      std::to_string(i.count) + '\x1f' +
                      std::to_string(nf::notifyTime(i).time_since_epoch().count()) + '\x1f' + i.data.dump();
  for (const auto* m : {&i.video, &i.comment, &i.post, &i.track, &i.release}) print += '\x1f' + (*m ? (*m)->dump() : "");
  for (const auto& a : i.actors) print += '\x1f' + std::to_string(a.id) + a.name + a.avatar;
  if (i.actor) print += '\x1f' + std::to_string(i.actor->id) + i.actor->name + i.actor->avatar;
  return std::hash<std::string>{}(print);
}

}  // namespace

// The bar is created before delegating because the scaffold's options and bar_ both need the same
// widget, and the base class is built before the members.
VideoNotificationsPage::VideoNotificationsPage(const PageContext& ctx) : VideoNotificationsPage(ctx, row(10)) {}

VideoNotificationsPage::VideoNotificationsPage(const PageContext& ctx, Gtk::Box* bar)
    : KvPageScaffold(*column(), [bar] {
        KvPageOpts o;
        o.appBar = backBar("");
        o.bottomBar = bar;
        return o;
      }()),
      ctx_(ctx),
      state_(notifications_page::NotificationsState::create()),
      content_(static_cast<Gtk::Box&>(body())),
      titleHost_(row(0)),
      bar_(bar) {
  get_style_context()->add_class("notifications-page");
  // The bar's own title gives way to the bot's two-line header.
  if (KvLabel* t = titleOf(*appBar_)) {
    // Hiding alone would not last: a later show_all() on an ancestor would bring the title back
    // unless no_show_all is set.
    t->set_no_show_all(true);
    t->hide();
  }
  if (auto* bar = dynamic_cast<Gtk::Box*>(appBar_)) {
    bar->pack_start(*titleHost_, true, true);
    // pack_start() puts the host behind the existing children; index 1 moves it to second place in
    // the bar.
    bar->reorder_child(*titleHost_, 1);
  }
  bar_->set_margin_start(16);
  bar_->set_margin_end(16);
  bar_->set_margin_top(8);
  bar_->set_margin_bottom(8);
  bar_->set_homogeneous(true);
  // These three sources can outlast a single redraw or the page itself, and their handlers capture
  // this; the destructor disconnects each of them.
  prefs_ = video::VideoNotifyPrefs::instance().changed.connect([this] { redraw_.schedule(); });
  changed_ = state_->changed.connect([this] { redraw_.schedule(); });
  failed_ = state_->failed.connect([this](std::exception_ptr e) { common::vToast(*this, e); });
  // The page is painted from the present state before open() starts the state's work, so the
  // handlers above are already connected when its first signal comes.
  rebuild();
  state_->open();
}

VideoNotificationsPage::~VideoNotificationsPage() {
  prefs_.disconnect();
  changed_.disconnect();
  failed_.disconnect();
  // Closed after the disconnects, so a signal raised while the state shuts down no longer reaches
  // a half-destroyed page.
  state_->close();
}

void VideoNotificationsPage::rebuild() {
  header();
  bottomBar();
  showBody();
}

void VideoNotificationsPage::header() {
  kvClear(*titleHost_);
  std::vector<Gtk::Widget*> marks{make<BotTag>()};
  // The muted mark is read afresh on each rebuild, which is why a change of the settings has to go
  // through the whole header again.
  if (video::VideoNotifyPrefs::instance().muted) marks.push_back(make<KvIcon>("notifications_off", 14, KvRole::tertiary));
  auto* title = make<ConvHeaderTitle>(make<chat::IconAvatar>("smart_toy", nullptr, 36, false), "互动消息",
                                      "回复、@、赞、关注、转发和审核结果", std::move(marks));
  titleHost_->pack_start(*title, true, true);
  titleHost_->show_all();
}

void VideoNotificationsPage::bottomBar() {
  kvClear(*bar_);
  // Muting and badge kinds belong to an account, so the bar is hidden when signed out. no_show_all
  // keeps it hidden through later show_all() calls and is lifted again once the user has signed
  // in.
  if (!ctx_.api().signedIn()) {
    bar_->set_no_show_all(true);
    bar_->hide();
    return;
  }
  bar_->set_no_show_all(false);
  const bool muted = video::VideoNotifyPrefs::instance().muted;
  auto button = [](const std::string& icon, const std::string& label, std::function<void()> tap) {
    auto* b = kvButton(label, "outlined", std::move(tap));
    b->set_image(*make<KvIcon>(icon, 18, KvRole::ink));
    b->set_always_show_image(true);
    return b;
  };
  // Icon and label name what the tap will do, not the present state: while muted the button offers
  // to unmute.
  bar_->pack_start(*button(muted ? "notifications_active" : "notifications_off", muted ? "取消静音" : "静音",
                           [this] { detach(_toggleMute()); }),
                   true, true);
  bar_->pack_start(*button("tune", "提醒设置", [this] { detach(_settings()); }), true, true);
  bar_->show_all();
}

// Being signed out outranks anything loaded, and loaded items outrank an error, so a later failure
// does not replace a list already on screen. An error shows only while nothing has loaded, and a
// spinner when there is no error either.
void VideoNotificationsPage::showBody() {
  const auto& s = *state_;
  std::string what;
  if (!ctx_.api().signedIn()) what = "gate";
  else if (s.loaded()) what = s.merge().visible().empty() ? "empty" : "list";
  else what = s.error() ? "error" : "spinner";
  // A list that stays a list keeps its widget and only gets new rows, so its scroll position
  // survives. The other states are built anew each time.
  if (what == "list" && shown_ == "list") {
    rows();
    return;
  }
  shown_ = what;
  // Cleared before the old widget goes, so that the moved handler finds null and does not use a
  // list that is being taken down.
  list_ = nullptr;
  Gtk::Widget* w = nullptr;
  if (what == "gate") {
    // The gate's action gets its own copy of the context, so the sign-in does not depend on this
    // page's member. After success the redraw brings back the bottom bar, and the first page is
    // requested.
    w = make<VideoLoginGate>("登录后能看到谁回复了你、赞了你、关注了你", [ctx = ctx_] { return session::ensureLoggedIn(ctx); },
                             [this] {
                               redraw_.schedule();
                               detach(state_->_loadFirst());
                             });
  } else if (what == "spinner") {
    w = spinner();
    w->set_valign(Gtk::ALIGN_CENTER);
    w->set_halign(Gtk::ALIGN_CENTER);
  } else if (what == "error") {
    w = common::videoErrorView(s.error(), [this] { detach(state_->_loadFirst()); });
    w->set_valign(Gtk::ALIGN_CENTER);
  } else if (what == "empty") {
    w = make<KvEmpty>("还没有互动\n有人回复、@ 你、赞你或者关注你,会在这里告诉你", BrandArt::bowl);
    w->set_valign(Gtk::ALIGN_CENTER);
  } else {
    // Starts with zero rows; rows() below fills it once it is in place. buildRow() is called with
    // an index into rows_, so rows_ and the list's keys must describe the same sequence.
    list_ = make<lazy_list::LazyList>(0, [this](size_t i) { return buildRow(i); }, 96);
    list_->get_style_context()->add_class("notify-list");
    list_->setReversed(true);
    list_->instantScrolls = [this] { return motion::off(*this); };
    // Every pass over the view checks the distance to the oldest end (a short list keeps
    // loading until it fills the view).
    list_->moved.connect([this] {
      if (list_) state_->_nearTop(list_->remainingBeyond());
    });
    w = list_;
  }
  replace(content_, w);
  content_.show_all();
  if (list_) rows();
}

// Flattens the items into display rows, starting from the bottom because the list is reversed: the
// footnote is row 0, and whatever is pushed after a card appears above it. Two items of one day
// followed by one of the day before give foot, card, card, day, card, day.
void VideoNotificationsPage::rows() {
  items_ = state_->merge().visible();
  std::vector<Row> next;
  next.push_back({Row::Kind::foot, 0, {"foot", 0}});
  for (size_t i = 0; i < items_.size(); ++i) {
    const NotifyItem& it = *items_[i];
    // The key pairs an identity with a version. The same id with a new version marks the card as
    // changed, while equal keys tell the list that the row is still the same.
    next.push_back({Row::Kind::card, i, {std::string("c").append(std::to_string(it.id)), versionOf(it)}});
    // Pushed after the item it belongs to, so the divider stands above that item on screen,
    // between it and the older ones.
    if (state_->divider() == it.id) next.push_back({Row::Kind::divider, i, {"divider", 0}});
    // The day's label follows its last item, which puts it above the whole group. The size check
    // comes first because the final item has no neighbour to compare with.
    const bool lastOfDay = i + 1 == items_.size() || !format::sameDay(nf::notifyTime(it), nf::notifyTime(*items_[i + 1]));
    if (lastOfDay) {
      const std::string label = format::dayLabel(nf::notifyTime(it));
      // The label's hash is the version because the wording can depend on the current day: when
      // the text changes, the row counts as changed although its item is the same.
      next.push_back({Row::Kind::day, i, {std::string("d").append(std::to_string(it.id)), std::hash<std::string>{}(label)}});
    }
  }
  // The row exists while older items remain or are on their way. Its version flips between 0 and 1
  // with loading, so the spinner appears and disappears without a change of identity.
  if (state_->loadingOlder() || state_->merge().hasMore())
    next.push_back({Row::Kind::more, 0, {"more", state_->loadingOlder() ? 1u : 0u}});
  // rows_ has to be replaced before setKeyedRows(), since the list may ask buildRow() for the new
  // indexes during that call.
  rows_ = std::move(next);
  std::vector<lazy_list::RowKey> keys;
  for (const Row& r : rows_) keys.push_back(r.key);
  list_->setKeyedRows(std::move(keys));
}

Gtk::Widget* VideoNotificationsPage::buildRow(size_t i) {
  Gtk::Widget* w = rowWidget(i);
  // GTK 3 widgets start hidden. Rows are made after the list itself was shown, so each one needs
  // its own show_all().
  w->show_all();
  return w;
}

Gtk::Widget* VideoNotificationsPage::rowWidget(size_t i) {
  // An index beyond rows_ yields a thin gap, so a stale request from the list never reads outside
  // the vector.
  if (i >= rows_.size()) return kvGap(1);
  const Row& r = rows_[i];
  switch (r.kind) {
    case Row::Kind::foot: return _footNote();
    case Row::Kind::card: return make<CardSlot>(*_card(*items_[r.item]));
    case Row::Kind::divider: return make<UnreadDivider>();
    case Row::Kind::day: {
      auto* l = make<KvLabel>(format::dayLabel(nf::notifyTime(*items_[r.item])), brand::kvSans(12, {KvRole::secondary}));
      l->set_xalign(0.5);
      l->set_margin_top(12);
      l->set_margin_bottom(4);
      l->get_style_context()->add_class("notify-day");
      return l;
    }
    case Row::Kind::more: {
      auto* box = row(0);
      // The height is the same with and without the spinner, so the list does not jump when
      // loading starts or ends.
      box->set_size_request(-1, 40);
      if (state_->loadingOlder()) {
        auto* sp = spinner();
        sp->set_halign(Gtk::ALIGN_CENTER);
        box->pack_start(*sp, true, true);
      }
      return box;
    }
  }
  return kvGap(1);
}

Gtk::Widget* VideoNotificationsPage::_footNote() {
  auto* l = wrapped(kFootNote, 12, KvRole::secondary);
  l->set_margin_start(16);
  l->set_margin_end(16);
  l->set_margin_top(12);
  l->set_margin_bottom(16);
  l->get_style_context()->add_class("notify-foot");
  return l;
}

// Likes, follows and reposts can stand for several people and share the merged layout. Kinds not
// named here, such as replies and mentions, use the reply card.
Gtk::Widget* VideoNotificationsPage::_card(const NotifyItem& item) {
  if (item.kind == "like" || item.kind == "follow" || item.kind == "repost") return _mergedCard(item);
  if (item.kind == "system") return _systemCard(item);
  return _replyCard(item);
}

// The caller may bring its own label as spans; with null one is made from the item. Either way it
// takes the free width and the time stays at the right edge of the first line.
Gtk::Widget* VideoNotificationsPage::_headline(const NotifyItem& item, Gtk::Widget* spans) {
  auto* r = row(8);
  if (spans == nullptr) {
    const std::string headline = nf::notifyHeadline(item);
    auto* l = wrapped("", 14, KvRole::ink);
    const std::string name = item.actor ? item.actor->name : "";
    // rfind() from position 0 is a prefix test. For the actor "Ann" and a headline starting with
    // "Ann", only the name is bold and the rest follows in normal weight. Without a matching name
    // the whole headline is bold.
    if (!name.empty() && headline.rfind(name, 0) == 0) l->set_markup(bold(name) + escape(headline.substr(name.size())));
    else l->set_markup(bold(headline));
    spans = l;
  }
  spans->get_style_context()->add_class("notify-headline");
  r->pack_start(*spans, true, true);
  auto* time = make<KvLabel>(format::hm(nf::notifyTime(item)), brand::kvFigure(12, {KvRole::secondary}));
  time->set_valign(Gtk::ALIGN_START);
  r->pack_end(*time, false, false);
  return r;
}

Gtk::Widget* VideoNotificationsPage::_quote(const std::string& s) {
  auto* r = row(8);
  auto* rule = make<Gtk::Box>();
  // A height of -1 sets no height of its own, so the rule stretches to whatever the quoted text
  // needs, one line or two.
  rule->set_size_request(2, -1);
  rule->get_style_context()->add_class("notify-quote-rule");
  kv_style::setLocalCss(*rule, "background-color: " + kv_style::paletteOf(*this).hairline.css() + ";");
  r->pack_start(*rule, false, false);
  auto* l = wrapped(s, 12, KvRole::secondary);
  l->lines(2);
  l->get_style_context()->add_class("notify-quote");
  r->pack_start(*l, true, true);
  return r;
}

// Builds the line that shows what the interaction was about. An empty target kind gives null,
// which callers test before packing. A kind other than video, post and track is treated as a
// release.
Gtk::Widget* VideoNotificationsPage::_targetLine(const NotifyItem& item) {
  const std::string kind = nf::targetKind(item);
  if (kind.empty()) return nullptr;
  auto* r = row(8);
  r->get_style_context()->add_class("notify-target");
  auto line = [&](const std::string& s) {
    auto* l = wrapped(s, 12, KvRole::secondary);
    l->lines(2);
    r->pack_start(*l, true, true);
  };
  auto iconBlock = [&](const std::string& icon, int w, int h) {
    auto* b = make<Gtk::Box>();
    b->set_size_request(w, h);
    auto* i = make<KvIcon>(icon, 18, KvRole::secondary);
    b->pack_start(*i, true, true);
    kv_style::setLocalCss(*b, "background-color: " + kv_style::paletteOf(*this).raised.css() + "; border-radius: 4px;");
    r->pack_start(*b, false, false);
  };
  auto cover = [&](const std::string& path, int w, int h, const std::string& empty) {
    // Without a picture path the icon block takes the same width and height, so the text beside it
    // starts at the same place.
    if (path.empty()) return iconBlock(empty, w, h);
    auto* c = make<KvCover>(nav::videoResolve(path), "", h);
    c->set_size_request(w, h);
    r->pack_start(*c, false, false);
  };
  // Trimming serves the test alone: a text of spaces counts as gone, while a real text is shown as
  // it came.
  auto orGone = [](const std::string& s, const char* gone) { return text::trim(s).empty() ? std::string(gone) : s; };
  if (kind == "video") {
    cover(mapText(item.video, "cover"), 64, 36, "smart_display");
    line(mapText(item.video, "title"));
  } else if (kind == "post") {
    iconBlock("forum", 36, 36);
    line(orGone(mapText(item.post, "text"), "这条动态已经不在了"));
  } else if (kind == "track") {
    cover(mapText(item.track, "cover"), 36, 36, "music_note");
    line(orGone(mapText(item.track, "title"), "这首歌已经不在了"));
  } else {
    iconBlock("album", 36, 36);
    line(orGone(mapText(item.release, "title"), "这个作品已经不在了"));
  }
  return r;
}

// Wraps finished content in the frame. With an onTap the content goes into a KvTap, and without
// one it is packed directly and does not react. The buttons lie outside that tap area, so pressing
// one does not also open the card.
Gtk::Widget* VideoNotificationsPage::_bubble(const NotifyItem& item, Gtk::Widget* content, std::function<void()> onTap,
                                             bool tail) {
  auto* bubble = make<Bubble>(tail);
  Gtk::Widget* top = content;
  if (onTap) {
    auto* tap = make<KvTap>(std::move(onTap));
    tap->add(*content);
    top = tap;
  }
  // The padding is set on the content and not on the bubble, so it falls inside the tap area and a
  // press near the edge still counts.
  content->set_margin_start(12);
  content->set_margin_end(12);
  content->set_margin_top(10);
  content->set_margin_bottom(10);
  bubble->pack_start(*top, false, false);
  const auto buttons = notifications_page::buttonsOf(item);
  if (!buttons.empty()) {
    bubble->pack_start(*kvDivider(), false, false);
    auto* bar = row(0);
    // Equal widths would make the thin dividers as wide as the buttons. The buttons share the
    // spare room through their expand flag instead.
    bar->set_homogeneous(false);
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (i > 0) bar->pack_start(*kvDivider(false), false, false);
      // Copied out because buttons is a local vector that is gone long before the tap happens.
      const Target t = buttons[i].target;
      auto* b = make<KvTap>([this, t] { go(t); });
      auto* l = make<KvLabel>(buttons[i].label, brand::kvSans(13, {KvRole::blue, 500, {}}));
      l->set_xalign(0.5);
      l->set_margin_top(8);
      l->set_margin_bottom(8);
      b->add(*l);
      b->get_style_context()->add_class("notify-button");
      bar->pack_start(*b, true, true);
    }
    bubble->pack_start(*bar, false, false);
  }
  return bubble;
}

Gtk::Widget* VideoNotificationsPage::_replyCard(const NotifyItem& item) {
  auto* col = column(6);
  col->pack_start(*_headline(item, nullptr), false, false);
  // What the user had written is quoted above the answer to it. A mention leaves the quote out.
  if (const std::string mine = notifications_page::mineText(item); !mine.empty() && item.kind != "at")
    col->pack_start(*_quote(mine), false, false);
  if (!item.text.empty()) {
    // A removed comment is recognised by this exact text in the item, and is then drawn in the
    // secondary colour with a class of its own.
    const bool deleted = item.text == "该评论已删除";
    auto* l = wrapped(item.text, 14, deleted ? KvInk(KvRole::secondary) : KvInk(KvRole::ink));
    l->lines(4);
    l->get_style_context()->add_class(deleted ? "notify-text-deleted" : "notify-text");
    col->pack_start(*l, false, false);
  }
  if (auto* t = _targetLine(item)) col->pack_start(*t, false, false);
  // The handler holds a copy because the card may stay on screen after the item it was built from
  // has been replaced in items_.
  const NotifyItem copy = item;
  return _bubble(item, col, [this, copy] { go(notifications_page::openTarget(copy, true)); }, true);
}

// One card for one person or many. A count of 1 reads as the name and the action; a count of 3
// reads as the name, then "等 3 人" and the action, with name and number in bold. The name is the
// first avatar's, or a general word when there is none.
Gtk::Widget* VideoNotificationsPage::_mergedCard(const NotifyItem& item) {
  const auto people = nf::notifyAvatars(item);
  const std::string name = people.empty() ? "有人" : people.front().name;
  std::string phrase = item.kind == "follow" ? "关注了你"
                       : item.kind == "repost" ? "转发了你的动态"
                                               : "赞了你的" + nf::notifyTargetWord(item);
  std::string markup = bold(name);
  if (item.count < 2) markup += escape(" " + phrase);
  else markup += escape(" 等 ") + bold(std::to_string(item.count)) + escape(" 人" + phrase);
  auto* spans = wrapped("", 14, KvRole::ink);
  spans->set_markup(markup);
  auto* col = column(6);
  auto* first = row(8);
  // faces() needs at least one person, so the headline stands alone when the avatars are empty.
  if (!people.empty()) first->pack_start(*faces(people, ctx_.api()), false, false);
  first->pack_start(*_headline(item, spans), true, true);
  col->pack_start(*first, false, false);
  if (const std::string mine = notifications_page::mineText(item); !mine.empty() && item.kind != "follow")
    col->pack_start(*_quote(mine), false, false);
  const NotifyItem copy = item;
  // A like on a comment opens its target with the same flag as a reply card does; other merged
  // cards pass false, as system cards do.
  const bool atComment = nf::notifyTargetWord(item) == "评论";
  return _bubble(item, col, [this, copy, atComment] { go(notifications_page::openTarget(copy, atComment)); }, false);
}

// Stacks whatever the item's data provides: headline, outcome tag, text, reason, coins, a hint
// about appeals and the target. Each part but the headline is left out when its value is missing.
// bad decides the colour of tag and reason, and whether the hint can appear.
Gtk::Widget* VideoNotificationsPage::_systemCard(const NotifyItem& item) {
  const std::string action = lenient::_str(lenient::at(item.data, "action"));
  const std::string label = nf::systemActionLabel(action);
  const bool bad = nf::systemActionBad(action);
  const std::string code = lenient::_str(lenient::at(item.data, "reason_code"));
  const std::string reason = lenient::_str(lenient::at(item.data, "reason_label"));
  const int64_t coins = lenient::_int(lenient::at(item.data, "coins"));
  auto* col = column(6);
  auto* spans = wrapped("", 14, KvRole::ink);
  spans->set_markup(bold(nf::notifyHeadline(item)));
  col->pack_start(*_headline(item, spans), false, false);
  if (!label.empty()) {
    auto* tag = make<VTag>(label, bad ? KvInk(KvRole::red) : KvInk(KvRole::green));
    tag->set_halign(Gtk::ALIGN_START);
    col->pack_start(*tag, false, false);
  }
  if (!item.text.empty()) col->pack_start(*wrapped(item.text, 14, KvRole::ink), false, false);
  if (!code.empty() || !reason.empty()) {
    std::string why = code;
    // Code and label are joined by a space only when both exist: "x1" and "spam" give "x1 spam",
    // while a label alone has no leading space.
    if (!reason.empty()) why += (why.empty() ? "" : " ") + reason;
    col->pack_start(*wrapped("原因:" + why, 13, bad ? KvInk(KvRole::red) : KvInk(KvRole::secondary)), false, false);
  }
  if (coins > 0) col->pack_start(*wrapped("+" + std::to_string(coins) + " 硬币", 13, KvRole::green, 600), false, false);
  // The hint is for bad outcomes, apart from the two actions named here. A release sends the user
  // to the musicians' centre, other targets to the creator centre.
  if (bad && action != "failed" && action != "appeal_upheld") {
    const bool release = nf::targetKind(item) == "release";
    col->pack_start(*wrapped(release ? "觉得判错了可以在「音乐人中心」里申诉,会由另一名审核员复核"
                                  : "觉得判错了可以在「创作中心」里申诉,会由另一名审核员复核",
                          12, KvRole::secondary),
                    false, false);
  }
  if (auto* t = _targetLine(item)) col->pack_start(*t, false, false);
  // Stays empty when the item has no target. _bubble() then adds no tap area, so the card does not
  // look active with nowhere to go.
  std::function<void()> onTap;
  if (!nf::targetKind(item).empty()) {
    const NotifyItem copy = item;
    onTap = [this, copy] { go(notifications_page::openTarget(copy, false)); };
  }
  return _bubble(item, col, std::move(onTap), true);
}

// Carries out a target from a card or a button. Opening a page or link is detached, so the tap
// returns at once and this page stays underneath. A deleted video is answered with a toast, since
// there is no page to push.
void VideoNotificationsPage::go(const Target& t) {
  switch (t.kind) {
    case Target::Kind::nothing: return;
    case Target::Kind::gone: common::vToast(*this, "视频已经删除了"); return;
    // No part is given, hence nullopt; the two comment ids are passed on as they are in the
    // target.
    case Target::Kind::video: detach(nav::openVideo(ctx_, t.vid, std::nullopt, t.commentId, t.rootCommentId)); return;
    case Target::Kind::link: detach(_openLink(t.path)); return;
    case Target::Kind::profile: detach(ctx_.dest().profile.openUserProfile(ctx_, t.userId, false)); return;
  }
}

// path is taken by value because the coroutine still needs it after go() and its Target are gone.
// The link is made absolute with the web origin before it is handed to the app's link handler.
Task<void> VideoNotificationsPage::_openLink(std::string path) {
  const WeakGuard alive = life_.guard();
  Task<bool> open = ctx_.dest().chat.openAppLink(ctx_, api_config::webOrigin() + path);
  const bool handled = co_await open;
  // handled is a local of the frame and can be read at any time, but the toast needs the page,
  // which may have closed during the wait.
  if (!handled && alive) common::vToast(*this, "打不开,升级到最新版再试");
}

// Nothing is redrawn here: the preferences' changed signal schedules that, so the button and the
// header mark follow the stored setting.
Task<void> VideoNotificationsPage::_toggleMute() {
  const WeakGuard alive = life_.guard();
  // The wanted new state, fixed before the wait. The message at the end reads this local, so it
  // still describes this tap if the setting has changed meanwhile.
  const bool muted = !video::VideoNotifyPrefs::instance().muted;
  std::exception_ptr error;
  try {
    Task<void> set = video::VideoNotifyPrefs::instance().setMuted(muted);
    co_await set;
  } catch (...) {
    // Kept for later so that one alive check covers success and failure before either toast
    // touches the page.
    error = std::current_exception();
  }
  if (!alive) co_return;
  if (error) common::vToast(*this, "没改成:" + common::videoErrorText(error));
  else common::vToast(*this, muted ? "已静音:这个会话的未读不再算进底栏" : "已取消静音");
}

namespace {

// The sheet of the badge's kinds, redrawn whenever the settings change.
class SettingsSheet : public Gtk::Box {
 public:
  SettingsSheet() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
    get_style_context()->add_class("notify-settings");
    set_margin_start(16);
    set_margin_end(16);
    set_margin_top(16);
    set_margin_bottom(16);
    // The preferences are shared and live longer than the sheet, and the handler captures this, so
    // the destructor has to disconnect it.
    changed_ = video::VideoNotifyPrefs::instance().changed.connect([this] { fill(); });
    fill();
  }
  ~SettingsSheet() override { changed_.disconnect(); }

 private:
  // Rebuilds all rows from the stored kinds, so the switches show what the preferences hold after
  // a change made here or elsewhere.
  void fill() {
    kvClear(*this);
    pack_start(*wrapped("提醒设置", 17, KvRole::ink, 600), false, false);
    pack_start(*wrapped("哪几类算进「互动消息」的未读", 12, KvRole::secondary), false, false);
    const auto& kinds = video::VideoNotifyPrefs::instance().badgeKinds;
    for (const auto& k : nf::notifyKinds()) {
      const std::string kind = k.kind;
      auto* r = row(12);
      auto* words = column(2);
      words->pack_start(*wrapped(k.label, 15, KvRole::ink), false, false);
      words->pack_start(*wrapped(subtitles().at(kind), 12, KvRole::secondary), false, false);
      r->pack_start(*words, true, true);
      // kind is copied into the handler because the loop's variables end with each pass.
      auto* sw = make<KvSwitch>(kinds.contains(kind), [this, kind](bool on) { detach(set(kind, on)); }, false, k.label);
      sw->set_valign(Gtk::ALIGN_CENTER);
      r->pack_end(*sw, false, false);
      r->set_margin_top(4);
      r->set_margin_bottom(4);
      pack_start(*r, false, false);
    }
    pack_start(*wrapped("互动提醒只在 App 里提示,不发系统推送;这里的设置跟着账号走,换手机也一样。", 12, KvRole::secondary),
               false, false);
    show_all();
  }
  // kind comes by value, since the switch's handler that owns the original can be destroyed by a
  // refill during the wait. A success needs no message; a failure is reported if the sheet is
  // still open.
  Task<void> set(std::string kind, bool on) {
    const WeakGuard alive = life_.guard();
    std::exception_ptr error;
    try {
      Task<void> call = video::VideoNotifyPrefs::instance().setKind(kind, on);
      co_await call;
    } catch (...) {
      error = std::current_exception();
    }
    if (error && alive) common::vToast(*this, "没改成:" + common::videoErrorText(error));
  }
  sigc::connection changed_;
  LifeToken life_;
};

}  // namespace

Task<void> VideoNotificationsPage::_settings() {
  // Tall enough for the seven rows and the foot text; it scrolls where the window is not.
  Task<void> shown = responsive::kvShowSheet(
      *this,
      [] {
        auto* scroll = make<Gtk::ScrolledWindow>();
        // With horizontal scrolling off the sheet's width binds the content, so the long texts
        // wrap; only the height may overflow and scroll.
        scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroll->add(*make<SettingsSheet>());
        return static_cast<Gtk::Widget*>(scroll);
      },
      overlay::SheetHeight{.start = 0.9, .min = 0.4, .max = 0.95});
  co_await shown;
}

namespace notifications_page {
// make_managed leaves the page to the container it is pushed into, so no caller has to delete it.
// The push is detached, and the function returns while the inbox is still open.
void openInbox(const PageContext& ctx) { detach(ctx.push(Gtk::make_managed<VideoNotificationsPage>(ctx))); }
}  // namespace notifications_page
