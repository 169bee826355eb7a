// One metric of an upload's daily statistics as a line over a filled area, with its grid,
// axis and day labels, a marker on the picked day and a header naming it. A tap or a
// sideways drag picks the nearest day.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/video/creator/line_chart.h"
#include "shared/kit/brand_palette.h"

class KvLabel;

namespace line_chart {

struct ChartColors {
  KvColor series, grid, label;
};
// The whole plot over `size`; `selected` outside the values draws no marker.
void paintChart(const Cairo::RefPtr<Cairo::Context>& cr, Size size, const std::vector<int64_t>& values,
                const std::vector<std::string>& days, std::optional<int> selected, const ChartColors& colors,
                double textScale);

}  // namespace line_chart

class StatsLineChart : public Gtk::Box {
 public:
  StatsLineChart();
  // New data keeps the picked day while the number of days stays, else shows the last.
  void setData(std::vector<std::string> days, std::vector<int64_t> values, std::string label);
  // The day shown: the picked one, else the last; none without values.
  std::optional<int> index() const;
  std::string header() const;
  // What a tap or a drag at `x` of the plot does.
  void pickAt(double x);
  Gtk::DrawingArea& plot() { return plot_; }
  // Repaints asked for since the chart was made (the bench counts them).
  int repaints() const { return repaints_; }

 private:
  void update();
  line_chart::PaintInputs inputs() const;

  std::vector<std::string> days_;
  std::vector<int64_t> values_;
  std::string label_;
  std::optional<int> selected_;
  KvLabel* header_;
  Gtk::DrawingArea plot_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  std::optional<line_chart::PaintInputs> painted_;
  int repaints_ = 0;
  sigc::connection theme_, scale_;
};
