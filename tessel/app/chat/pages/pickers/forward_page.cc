#include "app/chat/pages/pickers/forward_page.h"

#include "app/chat/outbox.h"
#include "app/chat/pages/common/page_snack.h"
#include "app/chat/store.h"
#include "runtime/navigator.h"
#include "runtime/widget_watch.h"
#include "shared/kit/chat_avatar.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace forward_page {

namespace {

KvPageOpts opts(Gtk::Widget* bar) {
  KvPageOpts o;
  o.appBar = bar;
  o.maxWidth = 720;
  return o;
}

// The screen a flow was called from: the page on top of the caller's navigator.
Gtk::Widget& screenOf(const PageContext& ctx) {
  if (Gtk::Widget* page = ctx.navigator().currentPage()) return *page;
  return ctx.navigator();
}

// The card's message fields, made outside the coroutine.
chat::Json cardFields(const std::string& type, const std::string& id) { return {{"card", {{"type", type}, {"id", id}}}}; }

}  // namespace

// A chat's row, which can be turned in place into another chat's or have its mark
// flipped: a keystroke then rewrites the texts of the rows in view instead of building
// them anew.
class ForwardPage::Row : public KvTap {
 public:
  Row() {
    line_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line_->set_margin_start(16);
    line_->set_margin_end(16);
    line_->set_margin_top(10);
    line_->set_margin_bottom(10);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    title_ = kit_bits::text("", 15, KvRole::ink, 500, 1);
    subtitle_ = kit_bits::text("", 12, KvRole::secondary, 400, 1);
    texts->pack_start(*title_, Gtk::PACK_SHRINK);
    texts->pack_start(*subtitle_, Gtk::PACK_SHRINK);
    line_->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    mark_ = Gtk::make_managed<KvIcon>("radio_button_unchecked", 22, KvRole::tertiary);
    mark_->set_valign(Gtk::ALIGN_CENTER);
    line_->pack_start(*mark_, Gtk::PACK_SHRINK);
    add(*line_);
  }

  void showChat(const chat::ChatInfo& c, bool on, std::function<void()> onTap) {
    if (!avatar_) {
      avatar_ = Gtk::make_managed<chat::ChatAvatar>(c.title, c.photo, 40, false, c.isSaved());
      line_->pack_start(*avatar_, Gtk::PACK_SHRINK);
      line_->reorder_child(*avatar_, 0);
    } else {
      avatar_->show(c.title, c.photo, c.isSaved());
    }
    if (title_->get_text() != c.title) title_->setText(c.title);
    const std::string sub = subtitleOf(c);
    if (subtitle_->get_text() != sub) subtitle_->setText(sub);
    if (on != on_ || !shown_) {
      mark_->setIcon(on ? "check_circle" : "radio_button_unchecked");
      mark_->setColor(on ? KvRole::accent : KvRole::tertiary);
      kv_style::setClass(*this, "kv-forward-row-on", on);
      kv_style::setClass(*this, "kv-forward-row", !on);
      on_ = on;
    }
    shown_ = true;
    setOnTap(std::move(onTap));
    show_all();
  }

 private:
  Gtk::Box* line_;
  chat::ChatAvatar* avatar_ = nullptr;
  KvLabel* title_;
  KvLabel* subtitle_;
  KvIcon* mark_;
  bool on_ = false, shown_ = false;
};

ForwardPage::Bar ForwardPage::makeBar(const std::string& title) {
  auto* b = kvButton("发送", "text", nullptr);
  b->get_style_context()->add_class("kv-forward-send");
  return {b, page_kit::backBar(title, {b})};
}

ForwardPage::ForwardPage(const PageContext& ctx, std::string title, Out out)
    : ForwardPage(ctx, std::make_shared<ForwardState>(title), std::move(out), makeBar(title)) {}

ForwardPage::ForwardPage(const PageContext& ctx, std::shared_ptr<ForwardState> state, Out out, Bar bar)
    : KvPageScaffold(*Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL), opts(bar.bar)),
      ctx_(ctx),
      state_(std::move(state)),
      out_(std::move(out)),
      send_(bar.send),
      bar_(bar.bar) {
  get_style_context()->add_class("kv-forward-page");
  static_cast<Gtk::Button*>(send_)->signal_clicked().connect([this] { send(); });
  state_->changed.connect([this] { redraw_.schedule(); });
  state_->message = replacingSnack(ctx_);
  store_ = chat::ChatStore::instance().changed.connect([this] {
    state_->storeChanged();
    looks_.clear();
    redraw_.schedule();
  });
  auto* col = static_cast<Gtk::Box*>(&body());
  search_ = Gtk::make_managed<KvField>("搜索会话", true);
  search_->set_icon_from_icon_name("edit-find-symbolic");
  search_->get_style_context()->add_class("kv-forward-search");
  search_->signal_changed().connect([this] { state_->setQuery(search_->get_text().raw()); });
  col->pack_start(*page_kit::padded(*search_, 18, 8), Gtk::PACK_SHRINK);
  listSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  col->pack_start(*listSlot_, Gtk::PACK_EXPAND_WIDGET);
  list_ = Gtk::make_managed<lazy_list::LazyList>(0, [this](size_t i) { return row(i); }, 64);
  list_->restyle = [this](size_t i, Gtk::Widget& w, uint64_t) { return rebind(i, w); };
  // A keystroke that leaves a few rows and the next that brings many back reuse rows.
  list_->reuse = [this](size_t i, Gtk::Widget& w) { return rebind(i, w); };
  list_->setSpareRows(32);
  listSlot_->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  col->show_all();
  redraw();
  detach(state_->start());
}

ForwardPage::~ForwardPage() {
  store_.disconnect();
  state_->unmount();
}

void ForwardPage::send() {
  if (state_->selected.empty()) return;
  *out_ = state_->selected;
  if (auto* nav = navigator::of(*this)) nav->removeRoute(*this);
}

Gtk::Widget* ForwardPage::row(size_t i) {
  auto* r = Gtk::make_managed<Row>();
  bind(*r, i);
  return r;
}

bool ForwardPage::rebind(size_t i, Gtk::Widget& w) {
  auto* r = dynamic_cast<Row*>(&w);
  if (r) bind(*r, i);
  return r != nullptr;
}

void ForwardPage::bind(Row& r, size_t i) {
  const chat::ChatInfo& c = *rows_[i];
  std::weak_ptr<ForwardState> weak = state_;
  r.showChat(c, state_->isSelected(c.id), [weak, id = c.id] {
    if (auto s = weak.lock()) s->toggle(id);
  });
}

void ForwardPage::redraw() {
  const ForwardState& s = *state_;
  page_kit::titleOf(*bar_)->setText(titleOf(s.title, s.selected.size()));
  send_->set_sensitive(!s.selected.empty());
  rows_ = s.shown();
  // Rows by place: a row in view keeps its widget, which shows another chat in place when
  // its chat, look or selection changed. What a chat's row looks like is worked out once
  // per store change, not at each keystroke.
  lazy_list::KeyedEdit all{.at = 0, .removed = list_->rowCount(), .rows = {}};
  all.rows.reserve(rows_.size());
  while (places_.size() < rows_.size()) places_.push_back(std::to_string(places_.size()));
  for (size_t i = 0; i < rows_.size(); ++i) {
    const chat::ChatPtr& c = rows_[i];
    auto [it, added] = looks_.try_emplace(c.get());
    if (added)
      it->second = {c, std::hash<std::string>{}(std::to_string(c->id) + "\x1f" + c->title + "\x1f" + c->photo + "\x1f" + subtitleOf(*c)) << 1};
    all.rows.push_back({places_[i], it->second.look | (s.isSelected(c->id) ? 1u : 0u)});
  }
  list_->editKeyedRows({std::move(all)});
}

Task<std::optional<std::vector<int64_t>>> pickForwardTargets(PageContext ctx, std::string title) {
  auto out = std::make_shared<std::optional<std::vector<int64_t>>>();
  Task<void> shown = ctx.push(Gtk::make_managed<ForwardPage>(ctx, std::move(title), out), "/chat/forward");
  co_await shown;
  co_return *out;
}

Task<int> shareCardToChat(PageContext ctx, std::string id, std::string type) {
  chat::ChatStore& store = chat::ChatStore::instance();
  if (!store.api) {
    ctx.snack("先登录才能分享到聊天", 4000);
    co_return 0;
  }
  WidgetWatch watch(screenOf(ctx));
  Task<std::optional<std::vector<int64_t>>> picking = pickForwardTargets(ctx, "分享到");
  const std::optional<std::vector<int64_t>> picked = co_await picking;
  if (!picked || picked->empty()) co_return 0;
  const chat::Json fields = cardFields(type, id);
  for (int64_t chatId : *picked) {
    Task<void> queued = store.outbox().sendStructured(chatId, "card", fields);
    co_await queued;
  }
  const int n = static_cast<int>(picked->size());
  if (watch.shown()) ctx.snack(n == 1 ? "已分享" : "已分享到 " + std::to_string(n) + " 个会话");
  co_return n;
}

}  // namespace forward_page
