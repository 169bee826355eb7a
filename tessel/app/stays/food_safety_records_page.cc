/*
 * Shows the complaints held by a FoodSafetyState as cards. The constructor draws once and then
 * starts the load; each change the state reports schedules redraw(), which replaces the whole body
 * with an error, a skeleton or the refreshable list.
 */
#include "app/stays/food_safety_records_page.h"

#include "shared/kit/kv_parts.h"
#include "shared/kit/ui_bits.h"
#include "shared/models/lenient.h"

using namespace page_kit;
using namespace stays_widgets;
using json_keys::Json;

namespace {

// Maps a tone to a palette role; primary leaves the switch and shares the accent return with a
// value outside the enumerators.
KvInk inkOf(stays_text::Tone t) {
  switch (t) {
    case stays_text::Tone::green:
      return KvRole::green;
    case stays_text::Tone::outline:
      return KvRole::secondary;
    case stays_text::Tone::primary:
      break;
  }
  return KvRole::accent;
}

}  // namespace

FoodSafetyRecordsPage::FoodSafetyRecordsPage(const PageContext& ctx)
    : KvPageScaffold(*column(), [] {
        KvPageOpts o;
        o.appBar = backBar("我的食安投诉");
        return o;
      }()),
      state_(std::make_shared<FoodSafetyState>(ctx.api())),
      column_(static_cast<Gtk::Box&>(body())) {
  get_style_context()->add_class("food-safety-records");
  state_->changed.connect([this] { redraw_.schedule(); });
  redraw();
  detach(state_->load());
}

FoodSafetyRecordsPage::~FoodSafetyRecordsPage() { state_->unmount(); }

Gtk::Widget* FoodSafetyRecordsPage::card(const Json& r) {
  // A record without a status counts as "open". The tone colours both the status label and the
  // platform's reply.
  const auto [label, tone] = stays_text::foodSafetyStatus(lenient::textOr(r, "status", "open"));
  auto* col = column(6);
  auto* head = row(8);
  const std::string title =
      stays_text::foodSafetyKind(lenient::textOr(r, "kind")) + " · 订单 " + lenient::textOr(r, "order_no");
  head->pack_start(text(title, brand::kvSans(14.5, {KvRole::ink, 600, {}}))->oneLine(), true, true);
  head->pack_start(*small(label, 12, inkOf(tone), 700), false, false);
  col->pack_start(*head, false, false);
  auto* desc = small(lenient::textOr(r, "description"), 13, KvRole::ink);
  desc->set_lines(3);
  desc->set_ellipsize(Pango::ELLIPSIZE_END);
  col->pack_start(*desc, false, false);
  std::string note;
  // Only the last action's note is shown; with no actions, or an empty note, the reply line is
  // left out.
  if (const Json& actions = lenient::list(r, "actions"); !actions.empty()) note = lenient::textOr(actions.back(), "note");
  if (!note.empty()) col->pack_start(*small("平台回复:" + note, 12.5, inkOf(tone)), false, false);
  auto* c = make<KvCard>(*col);
  c->get_style_context()->add_class("food-safety-card");
  return c;
}

void FoodSafetyRecordsPage::redraw() {
  const auto& s = *state_;
  // The refresh handler holds the state weakly, so it does not keep it alive by itself; once
  // locked, `st` holds it for the whole load.
  std::weak_ptr<FoodSafetyState> weak = state_;
  auto refresh = [weak]() -> Task<void> {
    if (auto st = weak.lock()) co_await st->load();
  };
  // Tested first, so an error hides records that are already there.
  if (s.error()) {
    replace(column_, make<KvError>(*s.error(), [st = state_] { detach(st->load()); }));
    return;
  }
  // Absent records mean they are still to come, unlike an empty list, which gets its notice inside
  // the refreshable list and so can be refreshed too.
  if (!s.records()) {
    replace(column_, make<SkeletonList>(6));
    return;
  }
  auto* list = column(10);
  list->set_valign(Gtk::ALIGN_START);
  padded(*list, 16, 12);
  if (s.records()->empty()) {
    list->pack_start(*kvGap(80), false, false);
    list->pack_start(*make<KvEmpty>("你还没有提交过食安投诉"), false, false);
  }
  for (const auto& r : *s.records()) list->pack_start(*card(r), false, false);
  replace(column_, refreshableList(refresh, *list));
}
