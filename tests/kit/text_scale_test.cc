// Kit text by measured geometry: line heights as multiples of the size (times the text
// scale), and the text scale following the desktop's text-scaling factor live.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "kit_support.h"
#include "runtime/text_scale.h"
#include "shared/kit/brand.h"
#include "shared/kit/kv_parts.h"
#include "support/main_loop.h"

namespace {

// Distances between the baselines of a label's lines, in pixels.
std::vector<double> baselineGaps(Gtk::Label& label) {
  std::vector<double> gaps;
  PangoLayoutIter* it = pango_layout_get_iter(label.get_layout()->gobj());
  int last = pango_layout_iter_get_baseline(it);
  while (pango_layout_iter_next_line(it)) {
    const int b = pango_layout_iter_get_baseline(it);
    gaps.push_back(double(b - last) / PANGO_SCALE);
    last = b;
  }
  pango_layout_iter_free(it);
  return gaps;
}

// The faces a label's text is set in, run by run, in order.
std::vector<std::string> facesOf(Gtk::Label& label) {
  std::vector<std::string> out;
  PangoLayoutIter* it = pango_layout_get_iter(label.get_layout()->gobj());
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    if (run == nullptr) continue;
    PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
    out.emplace_back(pango_font_description_get_family(d));
    pango_font_description_free(d);
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  return out;
}

// One face for Chinese and the digits among it: titles set digits in their Chinese face, and
// figures, money and counters are no serif, while the display glyphs keep the serif Chinese.
TEST(KitTextScale, DigitsShareTheFaceOfTheChineseAroundThem) {
  kit_support::theme(false);
  test_window::Window w(500, 300);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* title = Gtk::make_managed<KvLabel>("第 1 个视频:弹幕入门 1080P", brand::kvSans(14));
  auto* counter = Gtk::make_managed<KvLabel>("1.2万", brand::kvTabular({.fontSize = 11}));
  auto* money = Gtk::make_managed<KvLabel>("¥26.40", brand::kvMoney(16));
  auto* glyph = Gtk::make_managed<KvLabel>("食", brand::kvDisplay(20, KvRole::ink));
  for (auto* l : {title, counter, money, glyph}) col->pack_start(*l, false, false);
  kit_support::showPage(w, *col);
  for (const auto& f : facesOf(*title)) EXPECT_EQ(f, "Noto Sans CJK SC");
  const auto counterFaces = facesOf(*counter);
  ASSERT_EQ(counterFaces.size(), 2u);
  EXPECT_EQ(counterFaces[1], "Noto Sans CJK SC");  // 万, as in the titles
  for (auto* l : {counter, money})
    for (const auto& f : facesOf(*l)) EXPECT_EQ(f.find("Serif"), std::string::npos) << f;
  EXPECT_EQ(facesOf(*glyph), std::vector<std::string>{"Noto Serif CJK SC"});
}

TEST(KitTextScale, LineHeightIsAMultipleOfTheSize) {
  struct Case {
    double size, height, scale;
  } cases[] = {
      {12, 1.65, 1.0},  // the pledge card's body: 19.8 between baselines
      {12, 1.65, 1.4},  // elder mode
      {15, 1.6, 1.0},   // empty-state messages
      {11, 1.5, 1.0},   // entry-group footers
  };
  for (const auto& c : cases) {
    kit_support::theme(false, c.scale);
    test_window::Window w(400, 300);
    auto* label = Gtk::make_managed<KvLabel>("抽成不超过 5%。\n配送费和小费全部归骑手。\n第三行",
                                             brand::kvSans(c.size, {KvRole::secondary, {}, c.height}));
    kit_support::showPage(w, *label);
    const double want = c.size * c.height * c.scale;
    const auto gaps = baselineGaps(*label);
    ASSERT_EQ(gaps.size(), 2u);
    for (double g : gaps) EXPECT_NEAR(g, want, 0.5) << c.size << " × " << c.height << " × " << c.scale;
    // The label is as tall as its lines, no more.
    EXPECT_NEAR(label->get_allocated_height(), 3 * want, 2) << c.size << " × " << c.height << " × " << c.scale;
  }
}

TEST(KitTextScale, PledgeCardBodyLines) {
  kit_support::theme(false);
  test_window::Window w(400, 300);
  auto* card = Gtk::make_managed<PledgeCard>("平台承诺", "抽成不超过 5%。\n配送费和小费全部归骑手。");
  card->set_size_request(360, -1);
  kit_support::showPage(w, *card);
  // Title, gap, then the body: the last label of the card.
  const auto labels = kit_support::widgetsIn<Gtk::Label>(*card);
  ASSERT_EQ(labels.size(), 2u);
  const auto gaps = baselineGaps(*labels[1]);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_NEAR(gaps[0], 19.8, 0.5);
}

TEST(KitTextScale, FeeRowSetsItsTextsOnOneBaseline) {
  for (double scale : {1.0, 1.4}) {
    kit_support::theme(false, scale);
    test_window::Window w(500, 300);
    auto* row = Gtk::make_managed<KvFeeRow>("满减优惠", 800, std::string("满 40 减 8"), true, true);
    row->set_size_request(400, -1);
    kit_support::showPage(w, *row);
    std::vector<Gtk::Label*> labels;
    for (auto* c : row->get_children()) labels.push_back(dynamic_cast<Gtk::Label*>(c));
    ASSERT_EQ(labels.size(), 3u);
    std::vector<int> baselines;
    for (auto* l : labels) {
      int x = 0, y = 0, lx = 0, ly = 0;
      l->translate_coordinates(*row, 0, 0, x, y);
      l->get_layout_offsets(lx, ly);  // in the window's coordinates, as allocations are
      baselines.push_back(ly - l->get_allocation().get_y() + y + pango_layout_get_baseline(l->get_layout()->gobj()) / PANGO_SCALE);
    }
    EXPECT_EQ(baselines[1], baselines[0]) << scale;
    EXPECT_EQ(baselines[2], baselines[0]) << scale;
    // The amount at the right end, the note after the label.
    int ax = 0, ay = 0;
    labels[2]->translate_coordinates(*row, 0, 0, ax, ay);
    EXPECT_EQ(ax + labels[2]->get_allocated_width(), 400);
  }
}

// A label cut to one line measures as the toolkit's own label would, for a new text, new
// markup on the same text, and an empty one.
TEST(KitTextScale, AOneLineLabelMeasuresAsTheToolkitDoes) {
  kit_support::theme(false, 1.2);
  test_window::Window w(500, 300);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  kit_support::showPage(w, *box);
  const TextStyle styles[] = {brand::kvSans(16, {KvRole::ink, 600, 1.3}), brand::kvSans(13.5, {KvRole::secondary}),
                              brand::kvTabular({.color = KvRole::surface, .fontSize = 11, .fontWeight = 600, .height = 1.0})};
  const char* texts[] = {"会话 123", "Corvane 配送 · 7 分钟", "", "一个很长很长的标题会被截断在行尾的省略号之前还要再长一些才够",
                         "🍜 面馆"};
  for (const TextStyle& style : styles) {
    auto* ours = Gtk::make_managed<KvLabel>("起", style);
    ours->oneLine();
    // The toolkit's label, dressed as ours: the same classes and attributes.
    auto* theirs = Gtk::make_managed<Gtk::Label>("起");
    for (const Glib::ustring& c : ours->get_style_context()->list_classes()) theirs->get_style_context()->add_class(c);
    theirs->set_ellipsize(Pango::ELLIPSIZE_END);
    theirs->set_single_line_mode(true);
    box->pack_start(*ours, Gtk::PACK_SHRINK);
    box->pack_start(*theirs, Gtk::PACK_SHRINK);
    box->show_all();
    auto same = [&](const std::string& what) {
      int om = 0, on = 0, tm = 0, tn = 0;
      ours->get_preferred_width(om, on);
      theirs->get_preferred_width(tm, tn);
      EXPECT_EQ(on, tn) << what;
      EXPECT_EQ(om, tm) << what;
      ours->get_preferred_height(om, on);
      theirs->get_preferred_height(tm, tn);
      EXPECT_EQ(on, tn) << what;
      ours->get_preferred_height_for_width(120, om, on);
      theirs->get_preferred_height_for_width(120, tm, tn);
      EXPECT_EQ(on, tn) << what;
    };
    for (const char* t : texts) {
      ours->set_text(t);
      theirs->set_text(t);
      gtk_label_set_attributes(theirs->gobj(), gtk_label_get_attributes(ours->gobj()));
      same(t);
    }
    // Markup on the text measured last: bold is wider.
    const std::string bold = "<b>会话 123</b>";
    ours->set_text("会话 123");
    theirs->set_text("会话 123");
    same("plain again");
    ours->set_markup(bold);
    theirs->set_markup(bold);
    same("bold");
    box->remove(*ours);
    box->remove(*theirs);
  }
}

TEST(KitTextScale, FollowsTheDesktopFactorLive) {
  GSettingsSchemaSource* src = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      src != nullptr ? g_settings_schema_source_lookup(src, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (schema == nullptr) GTEST_SKIP() << "no GNOME interface schema";
  g_settings_schema_unref(schema);
  kit_support::theme(false);
  GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
  g_settings_set_double(desktop, "text-scaling-factor", 1.0);
  text_scale::apply(false);
  EXPECT_EQ(text_scale::factor().value(), 1.0);

  test_window::Window w(600, 300);
  auto* label = Gtk::make_managed<KvLabel>("配送中的订单", brand::kvSans(15));
  kit_support::showPage(w, *label);
  auto width = [&] {
    int min = 0, nat = 0;
    label->get_preferred_width(min, nat);
    return double(nat);
  };
  const double base = width();

  // The desktop's factor changes while the app runs; elder mode fixes 1.4 whatever it says.
  struct Step {
    bool elder;
    double desktop, want;
  } steps[] = {{false, 2.0, 1.6}, {false, 1.2, 1.2}, {true, 0.8, 1.4}, {true, 2.0, 1.4}, {false, 0.8, 0.8}};
  for (const auto& s : steps) {
    text_scale::apply(s.elder);
    g_settings_set_double(desktop, "text-scaling-factor", s.desktop);
    EXPECT_TRUE(test_loop::runUntil([&] { return text_scale::factor().value() == s.want; }, std::chrono::seconds(3)))
        << s.desktop << (s.elder ? " elder" : "") << " gave " << text_scale::factor().value();
    EXPECT_DOUBLE_EQ(text_scale::systemScale(), s.desktop);
    test_window::settle();
    // Text already on screen takes the new size.
    EXPECT_NEAR(width() / base, s.want, 0.08) << s.desktop;
  }
  g_object_unref(desktop);
}

}  // namespace
