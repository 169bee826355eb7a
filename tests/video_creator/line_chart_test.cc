// The statistics chart: its arithmetic as tables, the painter on an image surface, and
// the widget's pick and its reset when the number of days changes.
#include <gtest/gtest.h>

#include <cairomm/cairomm.h>

#include "app/video/creator/line_chart.h"
#include "app/video/creator/stats_line_chart.h"
#include "support/page_test.h"

namespace {

using namespace line_chart;

TEST(LineChartMath, CeilingsStepOneTwoFive) {
  const std::vector<std::pair<int64_t, double>> table = {{0, 1},      {1, 1},       {3, 5},       {7, 10},
                                                          {12, 20},    {150, 200},   {999, 1000},  {1000, 1000},
                                                          {1001, 2000}, {12345, 20000}, {100000, 100000}, {-4, 1}};
  for (const auto& [max, ceil] : table) EXPECT_EQ(chartCeil(max), ceil) << max;
}

TEST(LineChartMath, PointsSpanThePlotAndIndexesRoundHalvesAway) {
  const Size size{374, 180};  // plot 330 × 148
  const auto one = chartPoints({5}, size, 10);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (Point{34 + 165, 10 + 74}));  // the middle, half way up
  std::vector<int64_t> values(30, 0);
  values[29] = 20;
  values[3] = -7;
  values[5] = 40;  // above the ceiling: clamped to the top
  const auto pts = chartPoints(values, size, 20);
  ASSERT_EQ(pts.size(), 30u);
  EXPECT_EQ(pts.front(), (Point{34, 158}));
  EXPECT_EQ(pts.back(), (Point{364, 10}));
  EXPECT_EQ(pts[3].y, 158);  // a negative value on the bottom line
  EXPECT_EQ(pts[5].y, 10);
  EXPECT_TRUE(chartPoints({}, size, 1).empty());
  EXPECT_EQ(chartPoints({1, 1}, {20, 10}, 1).back().x, 34);  // a plot narrower than its padding has no width
  const std::vector<std::tuple<int, double, int>> at = {
      {30, 100, 6}, {30, 0, 0}, {30, 1000, 29}, {1, 300, 0}, {30, 34 + 330.0 / 29 * 2.5, 3}, {2, 34 + 165, 1}};
  for (const auto& [n, x, want] : at) EXPECT_EQ(chartIndexAt(n, size, x), want) << n << " " << x;
  EXPECT_EQ(chartIndexAt(30, {40, 180}, 100), 0);
}

TEST(LineChartMath, DayAndCeilingLabels) {
  const std::vector<std::pair<std::string, std::string>> days = {
      {"2025-03-07", "3/7"}, {"2025-3-7", "3/7"}, {"2025-03-xx", "3/xx"}, {"2025-03", "2025-03"}, {"a-b-c-d", "a-b-c-d"}};
  for (const auto& [in, out] : days) EXPECT_EQ(chartDayLabel(in), out) << in;
  const std::vector<std::pair<double, std::string>> ceilings = {
      {20000, "2万"}, {15000, "1.5万"}, {500, "500"}, {1, "1"}, {2.5, "2.5"}, {100000, "10万"}};
  for (const auto& [x, text] : ceilings) EXPECT_EQ(shortLabel(x), text) << x;
}

// The colour of one pixel of an ARGB32 surface, as 0xRRGGBB.
uint32_t pixel(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
  s->flush();
  const auto* row = reinterpret_cast<const uint32_t*>(s->get_data() + y * s->get_stride());
  return row[x] & 0xFFFFFF;
}

TEST(LineChartPaint, TheLineRunsEdgeToEdgeAndTheMarkerSitsOnThePickedDay) {
  const ChartColors colors{KvColor::hex(0xFF0000), KvColor::hex(0x00FF00), KvColor::hex(0x0000FF)};
  const auto paint = [&](const std::vector<int64_t>& values, std::optional<int> selected) {
    auto s = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 374, 180);
    auto cr = Cairo::Context::create(s);
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
    std::vector<std::string> days;
    for (size_t i = 0; i < values.size(); ++i) days.push_back("2025-03-" + std::to_string(i + 1));
    paintChart(cr, {374, 180}, values, days, selected, colors, 1);
    return s;
  };
  std::vector<int64_t> flat(30, 10);  // a line along the top grid line (ceiling 10)
  auto s = paint(flat, 6);
  EXPECT_EQ(pixel(s, 35, 10), 0xFF0000u);   // the line starts on the left edge
  EXPECT_EQ(pixel(s, 363, 10), 0xFF0000u);  // and ends on the right one
  EXPECT_EQ(pixel(s, 370, 10), 0x000000u);  // nothing beyond it
  const double x6 = 34 + 330.0 / 29 * 6;
  EXPECT_EQ(pixel(s, static_cast<int>(x6), 10), 0xFFFFFFu);  // the marker's white centre
  // The guide down from the marker is redder than the area beside it.
  const auto red = [&](int x, int y) { return (pixel(s, x, y) >> 16) & 0xFF; };
  EXPECT_GT(red(static_cast<int>(x6), 80), red(static_cast<int>(x6) + 6, 80) + 40);
  EXPECT_GT(red(100, 120), 0u);  // the area under the line is filled
  // No values: the grid and the axis labels only, no series colour anywhere.
  auto empty = paint({}, std::nullopt);
  for (int y : {10, 84, 158}) EXPECT_NE(pixel(empty, 100, y) & 0x00FF00u, 0u) << y;
  bool series = false, label = false;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 374; ++x) {
      const uint32_t c = pixel(empty, x, y);
      series = series || (c & 0xFF0000u) != 0;
      label = label || (x < 30 && (c & 0x0000FFu) != 0);
    }
  EXPECT_FALSE(series);
  EXPECT_TRUE(label);
}

class LineChartWidget : public PageWindowTest {};

TEST_F(LineChartWidget, PicksFollowTheDragAndANewLengthShowsTheLastDayAgain) {
  auto* chart = page_kit::make<StatsLineChart>();
  chart->set_size_request(374, -1);
  chart->set_halign(Gtk::ALIGN_START);
  auto* box = page_kit::column(0);
  box->pack_start(*chart, false, false);
  detach(pages.ctx.push(page_kit::simplePage("图表", *box)));
  test_window::settle();
  std::vector<std::string> days;
  std::vector<int64_t> values;
  for (int i = 1; i <= 30; ++i) {
    days.push_back("2025-03-" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    values.push_back(i * 10);
  }
  chart->setData(days, values, "播放");
  EXPECT_EQ(chart->header(), "3/30 播放 300");
  ASSERT_EQ(chart->plot().get_allocated_width(), 374);
  test_window::click(chart->plot(), 100, 90);
  EXPECT_EQ(chart->header(), "3/7 播放 70");
  const int repaints = chart->repaints();
  chart->pickAt(101);  // the same day: no repaint
  EXPECT_EQ(chart->repaints(), repaints);
  chart->pickAt(0);
  EXPECT_EQ(chart->index(), 0);
  chart->pickAt(1000);
  EXPECT_EQ(chart->index(), 29);
  chart->pickAt(100);
  shot("video_creator_chart_selection");
  // Another metric of the same days keeps the day; another number of days does not.
  std::vector<int64_t> coins(30, 3);
  chart->setData(days, coins, "硬币");
  EXPECT_EQ(chart->header(), "3/7 硬币 3");
  days.pop_back();
  coins.pop_back();
  chart->setData(days, coins, "硬币");
  EXPECT_EQ(chart->header(), "3/29 硬币 3");
  chart->setData({}, {}, "硬币");
  EXPECT_EQ(chart->header(), "暂无数据");
}

}  // namespace
