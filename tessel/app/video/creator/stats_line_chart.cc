/*
 * Draws one series of daily values with Cairo and wraps it in a widget that lets the user pick a
 * day. New data, a pick, a theme change and a text scale change all end in update(), which
 * refreshes the header and queues a redraw if the paint inputs differ from the last recorded ones.
 * The draw handler then reads the current fields and hands them to paintChart. The picked position
 * is stored raw and read through index(), which supplies the default and the bounds.
 */
#include "app/video/creator/stats_line_chart.h"

#include <algorithm>

#include "runtime/text_scale.h"
#include "shared/kit/brand.h"
#include "shared/kit/brand_paint.h"
#include "shared/kit/kv_style.h"

namespace line_chart {

namespace {

enum class Align { left, centre, right };

// Packs the colour as 0xRRGGBB so that PaintInputs can compare it as a plain integer; alpha is
// left out.
uint32_t rgb(KvColor c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

void label(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, Point anchor, Align align,
           KvColor color, double textScale) {
  auto layout = Pango::Layout::create(cr);
  layout->set_text(text);
  Pango::FontDescription font("sans");
  // An absolute size is given in Pango units, hence PANGO_SCALE; the text is 11 units high before
  // the user's text scale is applied.
  font.set_absolute_size(11 * textScale * PANGO_SCALE);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  // The anchor is the text's right edge, centre or left edge according to `align`; vertically it
  // is the middle of the text.
  const double left = align == Align::right ? anchor.x - w : align == Align::centre ? anchor.x - w / 2.0 : anchor.x;
  brand_paint::setColor(cr->cobj(), color);
  cr->move_to(left, anchor.y - h / 2.0);
  layout->show_in_cairo_context(cr);
}

}  // namespace

void paintChart(const Cairo::RefPtr<Cairo::Context>& cr, Size size, const std::vector<int64_t>& values,
                const std::vector<std::string>& days, std::optional<int> selected, const ChartColors& colors,
                double textScale) {
  const double W = size.width, H = size.height;
  const int64_t max = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  // At least 1 even when there are no values or they are all zero, so the scaling has a positive
  // divisor.
  const double ceil = chartCeil(max);
  cr->save();
  cr->set_line_width(1);
  brand_paint::setColor(cr->cobj(), colors.grid);
  for (double f : {0.0, 0.5, 1.0}) {
    // Uses the same mapping as chartPoints, so the lines mark zero, half and the full ceiling. At
    // height 180 they lie at y = 158, 84 and 10.
    const double y = kPadTop + (1 - f) * (H - kPadTop - kPadBottom);
    cr->move_to(kPadLeft, y);
    cr->line_to(W - kPadRight, y);
    cr->stroke();
  }
  // The axis labels end at x = 28, which leaves 6 units before the plot begins at kPadLeft.
  label(cr, "0", {28, H - kPadBottom}, Align::right, colors.label, textScale);
  label(cr, shortLabel(ceil), {28, kPadTop}, Align::right, colors.label, textScale);
  if (values.empty()) {
    // Balances the save() above; this early exit must restore the context too.
    cr->restore();
    return;
  }
  const std::vector<Point> points = chartPoints(values, size, ceil);
  // Only builds the path. It runs twice because fill() consumes the path, and the outline must not
  // include the edges that close the area along the baseline.
  const auto line = [&] {
    cr->move_to(points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i) cr->line_to(points[i].x, points[i].y);
  };
  line();
  cr->line_to(points.back().x, H - kPadBottom);
  cr->line_to(points.front().x, H - kPadBottom);
  cr->close_path();
  brand_paint::setColor(cr->cobj(), colors.series, 0.1);
  cr->fill();
  line();
  brand_paint::setColor(cr->cobj(), colors.series);
  cr->set_line_width(2);
  cr->set_line_join(Cairo::LINE_JOIN_ROUND);
  cr->stroke();
  // The first label starts at the first point and the last one ends at the last point, so both
  // stay inside the plot. A single day gets one label.
  if (!days.empty()) {
    label(cr, chartDayLabel(days.front()), {points.front().x, H - 11}, Align::left, colors.label, textScale);
    if (days.size() >= 2)
      label(cr, chartDayLabel(days.back()), {points.back().x, H - 11}, Align::right, colors.label, textScale);
  }
  if (selected && *selected >= 0 && *selected < static_cast<int>(points.size())) {
    const Point p = points[static_cast<size_t>(*selected)];
    cr->set_line_width(1);
    brand_paint::setColor(cr->cobj(), colors.series, 0.35);
    cr->move_to(p.x, kPadTop);
    cr->line_to(p.x, H - kPadBottom);
    cr->stroke();
    brand_paint::setColor(cr->cobj(), colors.series);
    // stroke() and fill() clear the path, so the circle starts a new one and no line joins it to
    // the marker above. The white dot drawn after it leaves a ring.
    cr->arc(p.x, p.y, 4.5, 0, 2 * M_PI);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    cr->arc(p.x, p.y, 2, 0, 2 * M_PI);
    cr->fill();
  }
  cr->restore();
}

}  // namespace line_chart

StatsLineChart::StatsLineChart()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6),
      header_(Gtk::make_managed<KvLabel>("暂无数据", brand::ui(12, {KvRole::secondary}))) {
  get_style_context()->add_class("stats-line-chart");
  header_->align(0);
  pack_start(*header_, false, false);
  plot_.set_size_request(-1, line_chart::kPlotHeight);
  plot_.get_style_context()->add_class("stats-line-plot");
  // A drawing area does not receive pointer events unless they are asked for, and both gestures
  // below depend on them.
  plot_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  pack_start(plot_, false, false);
  plot_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const KvColors& c = kv_style::paletteOf(plot_);
    const double w = plot_.get_allocated_width();
    line_chart::paintChart(cr, {w, double(line_chart::kPlotHeight)}, values_, days_, index(),
                           {c.accent, c.hairline, c.secondary}, text_scale::factor()());
    return true;
  });
  press_ = Gtk::GestureMultiPress::create(plot_);
  press_->signal_pressed().connect([this](int, double x, double) { pickAt(x); });
  drag_ = Gtk::GestureDrag::create(plot_);
  drag_->signal_drag_update().connect([this](double dx, double) {
    double x = 0, y = 0;
    // The drag reports an offset from where it began, while pickAt wants a position in the plot,
    // so the start is added back.
    drag_->get_start_point(x, y);
    pickAt(x + dx);
  });
  theme_ = kv_style::themeChanged().connect([this] { update(); });
  scale_ = text_scale::factor().changed.connect([this] { update(); });
}

void StatsLineChart::setData(std::vector<std::string> days, std::vector<int64_t> values, std::string label) {
  // The pick is an index, which has no meaning in a series of another length; dropping it makes
  // index() fall back to the last day.
  if (values.size() != values_.size()) selected_.reset();
  days_ = std::move(days);
  values_ = std::move(values);
  label_ = std::move(label);
  update();
}

std::optional<int> StatsLineChart::index() const {
  const int n = static_cast<int>(values_.size());
  if (n == 0) return std::nullopt;
  return std::clamp(selected_.value_or(n - 1), 0, std::max(n - 1, 0));
}

std::string StatsLineChart::header() const {
  const auto i = index();
  if (!i) return "暂无数据";
  const auto at = static_cast<size_t>(*i);
  // `days_` may be shorter than `values_`; the day text is then left empty instead of reading past
  // the end.
  const std::string day = at < days_.size() ? line_chart::chartDayLabel(days_[at]) : "";
  return day + " " + label_ + " " + std::to_string(values_[at]);
}

void StatsLineChart::pickAt(double x) {
  const line_chart::Size size{double(plot_.get_allocated_width()), double(line_chart::kPlotHeight)};
  // Without values this stores 0, but index() still reports none because it checks the count
  // first.
  selected_ = line_chart::chartIndexAt(static_cast<int>(values_.size()), size, x);
  update();
}

line_chart::PaintInputs StatsLineChart::inputs() const {
  const KvColors& c = kv_style::paletteOf(plot_);
  line_chart::PaintInputs in;
  in.values = values_;
  in.days = days_;
  in.selected = index().value_or(-1);
  in.series = line_chart::rgb(c.accent);
  in.grid = line_chart::rgb(c.hairline);
  in.label = line_chart::rgb(c.secondary);
  in.textScale = text_scale::factor()();
  return in;
}

void StatsLineChart::update() {
  // Done before the comparison because the metric's label is not among the paint inputs: two
  // metrics with equal values need a new header but no repaint.
  header_->setText(header());
  line_chart::PaintInputs now = inputs();
  if (painted_ && !line_chart::shouldRepaint(*painted_, now)) return;
  painted_ = std::move(now);
  ++repaints_;
  plot_.queue_draw();
}
