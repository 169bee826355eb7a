/*
 * Builds one block per money item (header, proportional bar, note with an optional button) and
 * grows all the bars with a single tween the first time the widget is mapped. The tween writes
 * each row's current fill and queues a redraw, and the bar's draw callback reads that fill back. A
 * separate container runs a list of callbacks when it is destroyed.
 */
#include "shared/kit/kv_widgets.h"

#include "shared/kit/brand_paint.h"
#include "shared/kit/motion.h"

// Held by unique_ptr so its address stays put while `rows_` grows: the bar's draw callback keeps a
// raw pointer to it. The widgets belong to their containers, not to the row.
struct KvMoneyFlow::Row {
  KvLabel* label = nullptr;
  KvLabel* share = nullptr;
  KvLabel* amount = nullptr;
  KvCanvas* bar = nullptr;
  double target = 0;
  double fill = 0;
};

namespace {

// The header line: drops the share text (not the amount) when the three do not fit.
class FlowHeader : public Gtk::Box {
 public:
  FlowHeader(KvLabel& label, KvLabel& share, KvLabel& amount) : label_(label), share_(share), amount_(amount) {
    pack_start(label_, false, true);
    pack_start(share_, false, false);
    pack_end(amount_, false, false);
    label_.oneLine();
    share_.set_margin_start(8);
    amount_.set_margin_start(12);
  }

 protected:
  void on_size_allocate(Gtk::Allocation& a) override {
    int lm, ln, sm, sn, am, an;
    label_.get_preferred_width(lm, ln);
    share_.get_preferred_width(sm, sn);
    amount_.get_preferred_width(am, an);
    // GTK counts margins in a preferred width, so the 8 and 12 set in the constructor are taken
    // off to pass the bare text widths.
    const bool fits = kv_format::flowShareFits(a.get_width(), ln, sn - 8, an - 12);
    // Child visibility only maps or unmaps the share; hiding it outright would queue another
    // resize from inside this allocation.
    if (fits != share_.get_child_visible()) share_.set_child_visible(fits);
    if (!fits) {
      // Let the label take the room and cut it instead.
      Gtk::Box::on_size_allocate(a);
      Gtk::Allocation la = label_.get_allocation();
      // The box still reserves space for the unmapped share, so the label is allocated again by
      // hand. `an` includes the amount's margin: 200 px with `an` at 72 leaves the label 128.
      la.set_width(std::max(0, a.get_width() - an));
      label_.size_allocate(la);
      return;
    }
    Gtk::Box::on_size_allocate(a);
  }

 private:
  KvLabel& label_;
  KvLabel& share_;
  KvLabel& amount_;
};

}  // namespace

KvMoneyFlow::KvMoneyFlow(std::vector<KvFlowItem> items, std::string actionLabel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), items_(std::move(items)) {
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto& it = items_[i];
    if (i > 0) pack_start(*kvDivider(), false, false);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->set_margin_top(11);
    box->set_margin_bottom(11);
    rows_.push_back(std::make_unique<Row>());
    Row* row = rows_.back().get();
    const KvRole money = it.amber ? KvRole::amber : KvRole::green;
    // Only the bar is clamped; the share text is made from the value as given.
    row->target = std::clamp(it.share, 0.0, 1.0);
    row->label = Gtk::make_managed<KvLabel>(it.label, brand::kvSans(13, {KvRole::ink, 500, {}}));
    row->share = Gtk::make_managed<KvLabel>(kv_format::shareText(it.share), brand::kvFigure(11, {KvRole::secondary}));
    row->amount = Gtk::make_managed<KvLabel>(kv_widgets::yuanOf(it.cents), brand::kvMoney(15, {money}));
    box->pack_start(*Gtk::make_managed<FlowHeader>(*row->label, *row->share, *row->amount), false, false);
    box->pack_start(*kvGap(8), false, false);
    row->bar = Gtk::make_managed<KvCanvas>(-1, 4, [row, money](const auto& cr, int w, int h, const KvColors& p) {
      cairo_t* c = cr->cobj();
      // The rounded clip shapes track and fill alike, so a partial fill has a rounded left end and
      // a straight right edge. At fill 0.25 a 200 px bar is coloured for 50 px.
      brand_paint::roundedRect(c, 0, 0, w, h, 2);
      cairo_clip(c);
      brand_paint::setColor(c, p.raised);
      cairo_paint(c);
      brand_paint::setColor(c, brand::roleColor(money, p));
      cairo_rectangle(c, 0, 0, w * row->fill, h);
      cairo_fill(c);
    });
    box->pack_start(*row->bar, false, false);
    box->pack_start(*kvGap(5), false, false);
    auto* noteLine = Gtk::make_managed<Gtk::Box>();
    auto* note = Gtk::make_managed<KvLabel>(it.note, brand::kvSans(11, {KvRole::secondary, {}, 1.5}));
    note->set_line_wrap(true);
    noteLine->pack_start(*note, true, true);
    if (it.action) {
      auto* b = kvButton(actionLabel, "text", it.action);
      b->get_style_context()->add_class("kv-compact");
      b->set_valign(Gtk::ALIGN_CENTER);
      noteLine->pack_end(*b, false, false);
    }
    box->pack_start(*noteLine, false, false);
    pack_start(*box, false, false);
  }
  show_all_children();
  if (motion::off(*this) || KvMotion::off()) {
    // With motion off the bars are full from the first draw and no map handler is connected.
    for (auto& r : rows_) r->fill = r->target;
    started_ = true;
  } else {
    // Bars grow from empty once the rows are on screen.
    signal_map().connect([this] { start(); });
  }
}

// Defaulted here because the unique_ptrs need the complete `Row`, which the header only declares.
KvMoneyFlow::~KvMoneyFlow() = default;

void KvMoneyFlow::start() {
  // A widget can be mapped many times; the bars grow only on the first.
  if (started_) return;
  started_ = true;
  const int n = int(rows_.size());
  // Each row after the first adds 120 ms to the base: four rows take 900 + 360 = 1260 ms. The
  // max() keeps an empty list at 900.
  const auto total = KvMotion::ms(900 + 120 * std::max(0, n - 1));
  tween_.start(*this, motion::of(*this, total), [this, total](double t) {
    elapsedMs_ = t * double(total.count());
    for (size_t i = 0; i < rows_.size(); ++i) {
      // The last tick sets the exact target, whatever flowBarAt() returns at the end. Before that,
      // progress is turned into milliseconds: t = 0.5 of 1260 gives 630.
      rows_[i]->fill = rows_[i]->target * (t >= 1 ? 1.0 : motion_math::flowBarAt(int(i), elapsedMs_));
      rows_[i]->bar->queue_draw();
    }
  }, nullptr);
}

double KvMoneyFlow::barFill(size_t i) const { return i < rows_.size() ? rows_[i]->fill : 0; }
bool KvMoneyFlow::shareShown(size_t i) const { return i < rows_.size() && rows_[i]->share->get_child_visible(); }

KvDisposeWith::KvDisposeWith(std::vector<std::function<void()>> disposers, Gtk::Widget& child)
    : disposers_(std::move(disposers)) {
  pack_start(child, true, true);
  child.show();
}

// Runs in list order, before the members are torn down. Empty functions are skipped because
// calling one throws, which would end the program from a destructor.
KvDisposeWith::~KvDisposeWith() {
  for (const auto& d : disposers_)
    if (d) d();
}
