/*
 * Shows the platform's notices as a read-only, reversed list of bubbles, day labels, an unread
 * divider and a loader for older ones. The notices live in the ChatExtras singleton; its changed
 * signal schedules a redraw, and _on() lays them out into items_ and gives the lazy list one key
 * per item. The list then calls build() with an index to make each row's widget. items_ refers to
 * notices by position, so items and keys have to be renewed together whenever the notices change.
 */
#include "app/chat/pages/notices/service_account_page.h"

#include <gtkmm.h>

#include <algorithm>
#include <functional>

#include "app/chat/tab/extras.h"
#include "app/chat/ui/format.h"
#include "shared/kit/brand_art.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace {

using service_account_page::Item;

// The back bar with the account's two-line header in place of its own title.
Gtk::Widget* noticesBar() {
  auto* avatar = Gtk::make_managed<chat::IconAvatar>("", Gtk::make_managed<BrandMark>(18), 34, true);
  auto* title = Gtk::make_managed<ConvHeaderTitle>(avatar, "Corvane", "平台公告",
                                                   std::vector<Gtk::Widget*>{Gtk::make_managed<VerifiedMark>(14)});
  Gtk::Widget* bar = page_kit::backBar("");
  if (KvLabel* t = page_kit::titleOf(*bar)) {
    // Without this, the show_all() on the whole bar below would bring the hidden title back.
    t->set_no_show_all(true);
    t->hide();
  }
  if (auto* box = dynamic_cast<Gtk::Box*>(bar)) {
    box->pack_start(*title, true, true);
    // Packing appends at the end; this moves the header to second place, right after the bar's
    // first child.
    box->reorder_child(*title, 1);
  }
  bar->show_all();
  return bar;
}

KvLabel* noticeText(const std::string& s, TextStyle style) {
  auto* l = Gtk::make_managed<KvLabel>(s, style);
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Wrapped at the width it is given: a long text never widens its bubble.
  l->set_max_width_chars(1);
  return l;
}

Gtk::Widget* noticeBubble(const chat::ServiceNotice& n, int width, const Gtk::Widget& themed) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->get_style_context()->add_class("kv-notice-bubble");
  const KvColors& p = kv_style::paletteOf(themed);
  auto css = Gtk::CssProvider::create();
  // The palette's colours are written into the CSS text now, so a bubble keeps them until it is
  // built again. The provider is added to this box's own context and does not style its children.
  css->load_from_data("box { background-color: " + p.surface.css() + "; border: 1px solid " + p.hairline.css() +
                      "; border-radius: 12px 12px 12px 4px; padding: 9px 12px 8px 12px; }");
  box->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The same width that goes into the row's key in _on(), so a bubble built for another width is
  // replaced rather than reused.
  box->set_size_request(width, -1);
  box->set_halign(Gtk::ALIGN_START);
  box->set_margin_start(14);
  box->set_margin_end(14);
  box->set_margin_top(5);
  box->set_margin_bottom(5);
  if (!n.title.empty()) {
    auto* t = noticeText(n.title, brand::kvSans(14, {KvRole::ink, 600, 1.45}));
    t->get_style_context()->add_class("kv-notice-title");
    box->pack_start(*t, Gtk::PACK_SHRINK);
  }
  if (!n.content.empty()) {
    auto* c = noticeText(n.content, brand::kvSans(14, {KvRole::ink, {}, 1.5}));
    c->set_selectable(true);
    // The gap separates the content from a title; without a title the bubble's own padding is
    // enough.
    c->set_margin_top(n.title.empty() ? 0 : 4);
    c->get_style_context()->add_class("kv-notice-content");
    box->pack_start(*c, Gtk::PACK_SHRINK);
  }
  if (n.time) {
    KvTabularOpts o;
    o.color = KvRole::secondary;
    o.fontSize = 11;
    auto* t = Gtk::make_managed<KvLabel>(format::hm(*n.time), brand::kvTabular(o));
    t->set_halign(Gtk::ALIGN_END);
    t->set_margin_top(2);
    t->get_style_context()->add_class("kv-notice-time");
    box->pack_start(*t, Gtk::PACK_SHRINK);
  }
  return box;
}

}  // namespace

ServiceAccountPage::ServiceAccountPage(const PageContext&)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), [] {
        KvPageOpts o;
        o.appBar = noticesBar();
        return o;
      }()) {
  get_style_context()->add_class("kv-service-account-page");
  column_ = static_cast<Gtk::Box*>(&body());
  listening_ = chat::ChatExtras::instance().changed.connect([this] { redraw_.schedule(); });
  // Called directly rather than scheduled, so the page opens with the notices already held, or
  // with a spinner if there are none.
  _on();
  show_all();
  detach(_load());
}

// Clearing alive_ stops a pending _load() from touching members, and disconnecting keeps the
// singleton, which outlives the page, from calling into it.
ServiceAccountPage::~ServiceAccountPage() {
  *alive_ = false;
  listening_.disconnect();
}

Task<void> ServiceAccountPage::_load() {
  // A copy of the shared flag, kept in the coroutine frame: after the await, this may be gone and
  // alive_ with it.
  std::shared_ptr<bool> alive = alive_;
  chat::ChatExtras& extras = chat::ChatExtras::instance();
  Task<void> refreshed = extras.refreshNotices();
  co_await refreshed;
  // Done before the alive check because it needs only the singleton: the notices are marked seen
  // even if the page was closed during the refresh.
  extras.markNoticesSeen();
  if (!*alive) co_return;
  loading_ = false;
  redraw_.schedule();
}

void ServiceAccountPage::_on() {
  const chat::ChatExtras& extras = chat::ChatExtras::instance();
  if (extras.notices.empty()) {
    // Forgotten before its widget is replaced, so that bubbleWidth() does not ask a removed list
    // for its width and the next notice to arrive builds a new one.
    list_ = nullptr;
    items_.clear();
    Gtk::Widget* content = loading_ ? page_kit::spinner()
                                    : static_cast<Gtk::Widget*>(Gtk::make_managed<KvEmpty>("暂时没有平台公告", BrandArt::bowl));
    page_kit::replace(*column_, content);
    column_->show_all();
    return;
  }
  const int64_t seen = seen_.take(extras.notices, extras.seenNoticeId);
  items_ = service_account_page::layout(extras.notices, seen, extras.noticesEnd);
  // Each key pairs a row's identity with a revision. Day rows take the id of their notice rather
  // than its position, so they keep their identity when other notices are added.
  std::vector<lazy_list::RowKey> keys;
  for (const Item& it : items_) {
    switch (it.kind) {
      case Item::foot: keys.push_back({"foot", 0}); break;
      case Item::bubble: {
        // A notice the server changed, or a new bubble width, draws anew.
        const chat::ServiceNotice& n = extras.notices[it.notice];
        const int64_t at = n.time ? n.time->time_since_epoch().count() : -1;
        // The '\0' separators keep the fields apart: title "ab" with content "c" and title "a"
        // with content "bc" would otherwise hash the same. A notice without a time contributes -1.
        keys.push_back({"n" + std::to_string(n.id), std::hash<std::string>{}(n.title + '\0' + n.content + '\0' + std::to_string(at) +
                                                                            '\0' + std::to_string(bubbleWidth()))});
        break;
      }
      case Item::divider: keys.push_back({"divider", 0}); break;
      case Item::day: keys.push_back({"day" + std::to_string(extras.notices[it.notice].id), 0}); break;
      // A new key once more arrived: the loader is built anew and asks again.
      case Item::loader: keys.push_back({"loader" + std::to_string(extras.notices.size()), 0}); break;
    }
  }
  // The list is made once and then kept; later redraws only hand it new keys.
  if (!list_) {
    list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) { return build(i); }, 80);
    list_->setReversed(true);
    list_->get_style_context()->add_class("kv-notices-list");
    // A width that changes the bubbles' draws them again (on a later turn, not inside the allocation).
    list_->signal_size_allocate().connect([this](Gtk::Allocation&) {
      if (bubbleWidth() != builtWidth_) redraw_.schedule();
    });
    page_kit::replace(*column_, list_);
  }
  // Recorded so that the allocation handler can tell a real change of bubble width from any other
  // allocation; without it, each allocation would schedule another redraw.
  builtWidth_ = bubbleWidth();
  list_->setKeyedRows(std::move(keys));
  column_->show_all();
}

int ServiceAccountPage::bubbleWidth() const {
  // The 28 is the two side margins of 14 that noticeBubble() sets. A list 320 wide gives 292, one
  // 360 wide is capped at 300, and one 20 wide is raised from -8 to 1. GTK reports a width of 1
  // before the first allocation, so that case, like having no list, falls back to 300.
  const int available = list_ ? list_->get_allocated_width() : 0;
  return available > 1 ? std::max(1, std::min(available - 28, 300)) : 300;
}

Gtk::Widget* ServiceAccountPage::build(size_t index) {
  chat::ChatExtras& extras = chat::ChatExtras::instance();
  // An index past the current items gets an empty box instead of reading out of range.
  if (index >= items_.size()) return Gtk::make_managed<Gtk::Box>();
  const Item it = items_[index];
  Gtk::Widget* w = nullptr;
  switch (it.kind) {
    case Item::foot: {
      auto* l = noticeText("这里只发平台公告,只能看、不能回复。订单的进度和对话在各自的订单群里。",
                           brand::kvSans(11, {KvRole::secondary, {}, 1.7}));
      l->set_justify(Gtk::JUSTIFY_CENTER);
      l->set_xalign(0.5);
      l->property_margin() = 16;
      l->get_style_context()->add_class("kv-notice-foot");
      w = l;
      break;
    }
    case Item::bubble: {
      w = noticeBubble(extras.notices[it.notice], bubbleWidth(), *this);
      break;
    }
    case Item::divider: w = Gtk::make_managed<UnreadDivider>(); break;
    case Item::day: {
      // The time is read without a check, so a day item must refer to a notice that has one.
      auto* l = Gtk::make_managed<KvLabel>(format::dayLabel(*extras.notices[it.notice].time),
                                           brand::kvSans(11, {KvRole::secondary}));
      l->set_halign(Gtk::ALIGN_CENTER);
      l->set_margin_top(10);
      l->set_margin_bottom(4);
      l->get_style_context()->add_class("kv-notice-day");
      w = l;
      break;
    }
    case Item::loader: {
      auto* s = Gtk::make_managed<Gtk::Spinner>();
      s->set_size_request(18, 18);
      s->start();
      s->property_margin() = 12;
      s->set_halign(Gtk::ALIGN_CENTER);
      s->get_style_context()->add_class("kv-notice-loader");
      // Building this row is itself the request for older notices. Its key holds the notice count,
      // so going from 20 to 40 notices turns "loader20" into "loader40", and the new row asks for
      // the page after that.
      detach(extras.loadOlderNotices());
      w = s;
      break;
    }
  }
  w->show_all();
  return w;
}
