/*
 * Edits a shared, pending copy of the filters and gives it back only when the sheet is confirmed.
 * show() makes the copy, opens the sheet and suspends; the chips, the toggle and the clear button
 * write into that copy and schedule a rebuild, and the filled button closes the result with true,
 * which wakes show() to read the copy. The caller's own filters stay untouched throughout, as they
 * came in by value.
 */
#include "app/feed/filter_sheet.h"

#include "app/feed/feed_chips.h"
#include "shared/kit/kv_parts.h"
#include "shared/kit/responsive.h"

namespace filter_sheet {

namespace {

template <class T>
Gtk::Widget* group(const char* title, std::optional<T>& field, std::initializer_list<feed_chips::Choice<T>> list,
                   std::function<void()> changed) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->pack_start(*Gtk::make_managed<KvSectionTitle>(title), false, false);
  box->pack_start(*feed_chips::choices(field, list, std::move(changed)), false, false);
  return box;
}

}  // namespace

FeedFilterSheet::FeedFilterSheet(std::shared_ptr<feed::Filters> pending, Returns<bool> result)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), pending_(std::move(pending)), result_(std::move(result)) {
  body_ = feed_chips::sheetBody(*this, "kv-filter-sheet", 16);
  redraw();
}

// Builds the whole body again from *pending_, so chip selection follows the data without separate
// bookkeeping. The constructor calls it directly once body_ is set; later calls come through
// later_.
void FeedFilterSheet::redraw() {
  kvClear(*body_);
  feed::Filters& f = *pending_;
  // After the tap's own handler: the redraw replaces the chip that was tapped.
  auto changed = [this] { later_.schedule(); };
  body_->pack_start(*group<int64_t>("配送距离", f.radiusM, {{{}, "不限"}, {1000, "1km 内"}, {2000, "2km 内"}, {3000, "3km 内"}},
                                    changed), false, false);
  body_->pack_start(*group<double>("评分", f.minRating, {{{}, "不限"}, {4.0, "4.0 分以上"}, {4.5, "4.5 分以上"}}, changed),
                    false, false);
  body_->pack_start(*group<int64_t>("起送价", f.maxMinOrderCents,
                                    {{{}, "不限"}, {1500, "¥15 以内"}, {2000, "¥20 以内"}, {3000, "¥30 以内"}}, changed),
                    false, false);
  auto* promo = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  promo->pack_start(*Gtk::make_managed<KvSectionTitle>("优惠"), false, false);
  KvChipOpts o;
  o.selected = f.promoOnly;
  o.onTap = [this, changed] {
    pending_->promoOnly = !pending_->promoOnly;
    changed();
  };
  auto* chip = Gtk::make_managed<KvChip>("只看有优惠的", o);
  chip->set_halign(Gtk::ALIGN_START);
  promo->pack_start(*chip, false, false);
  auto* note = Gtk::make_managed<KvLabel>("优惠是商家自己出的满减满赠,平台不出补贴也不摊派", brand::kvSans(12, {KvRole::secondary}));
  note->set_xalign(0);
  note->set_line_wrap(true);
  promo->pack_start(*note, false, false);
  body_->pack_start(*promo, false, false);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // Clearing assigns into the shared object instead of pointing pending_ at a new one: show()
  // reads the same object after closing, and would otherwise return the old choices.
  actions->pack_start(*kvButton("清空", "text", [this, changed] {
    *pending_ = feed::Filters{};
    changed();
  }), false, false);
  Returns<bool> result = result_;
  actions->pack_start(*kvButton("看结果", "filled", [result] { result.close(true); }), true, true);
  body_->pack_start(*actions, false, false);
  body_->show_all();
}

Task<std::optional<feed::Filters>> show(Gtk::Widget& context, feed::Filters current) {
  auto pending = std::make_shared<feed::Filters>(current);
  Returns<bool> result;
  auto shown = responsive::kvShowSheet<bool>(context, result, [pending, result] {
    return Gtk::make_managed<FeedFilterSheet>(pending, result);
  });
  const std::optional<bool> closed = co_await std::move(shown);
  // No value and false both count as cancelled. With 2km tapped, radiusM is 2000 in the copy, yet
  // dismissing the sheet still returns nullopt.
  if (!closed || !*closed) co_return std::nullopt;
  co_return *pending;
}

}  // namespace filter_sheet
