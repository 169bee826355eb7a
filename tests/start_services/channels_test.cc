// Business channels: the table and its lookups, the colours, the grid's columns, the
// server's visible list with its stored copy, the category icons and the grid on screen.
#include "shared/start/channel_config.h"
#include "area_account.h"
#include "runtime/prefs.h"
#include "shared/kit/brand_palette.h"
#include "shared/start/channel_grid.h"
#include "shared/start/channels.h"
#include "shared/start/merchant_categories.h"
#include "shared/start/remote_copy.h"
#include "start_support.h"
#include "support/pointer.h"

namespace {

using json = nlohmann::json;

std::vector<std::string> keysOf(const std::vector<KvChannel>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.key);
  return out;
}

TEST(Channels, TableLookupsAndColours) {
  EXPECT_EQ(keysOf(channels::all()),
            (std::vector<std::string>{"food", "retail", "stay", "voucher", "errand", "music", "forum"}));
  EXPECT_EQ(channels::channelOf("stay")->glyph, "宿");
  for (const char* none : {"", "Food", "taxi"}) EXPECT_EQ(channels::channelOf(none), nullptr) << none;
  EXPECT_EQ(channels::channelOfBizType("hotel")->key, "stay");
  EXPECT_EQ(channels::channelOfBizType("errand")->key, "errand");
  for (const char* none : {"", "voucher", "music", "stay"}) EXPECT_EQ(channels::channelOfBizType(none), nullptr) << none;

  const KvColors& light = brand_palette::light();
  const KvColors& dark = brand_palette::dark();
  EXPECT_EQ(channels::channelColor(light, "food"), KvColor::hex(0x943F2F));
  EXPECT_EQ(channels::channelColor(dark, "food"), KvColor::hex(0xD98573));
  EXPECT_EQ(channels::channelColor(light, "retail"), KvColor::hex(0x01756C));
  EXPECT_EQ(channels::channelColor(dark, "forum"), KvColor::hex(0xFAA0CC));
  for (const char* unknown : {"", "taxi"}) EXPECT_EQ(channels::channelColor(light, unknown), light.accent);
  KvColors few = light;
  few.tones.resize(3);
  EXPECT_EQ(channels::channelColor(few, "errand"), light.accent);  // tone 3 is off a list of three
}

TEST(Channels, GridColumnsByWidthAndCount) {
  struct Case {
    double width;
    int n, columns;
  } cases[] = {
      // The narrow rule: one row up to five; past five, four columns when five would
      // leave a lone tile and four would not.
      {400, 7, 5}, {400, 6, 4}, {400, 2, 2}, {0, 7, 5}, {400, 11, 4}, {400, 16, 4}, {400, 21, 5}, {400, 0, 0},
      // The wide rule from 720: up to eight, fewer while the last row would hold one tile,
      // back to the narrow rule when that ends at five.
      {719, 7, 5}, {720, 7, 5}, {800, 7, 5}, {1000, 7, 7}, {1200, 2, 2}, {1000, 9, 7}, {1000, 6, 6},
      {840, 8, 6}, {960, 13, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(channels::gridColumns(c.width, c.n), c.columns) << c.width << " × " << c.n;
  }
  EXPECT_DOUBLE_EQ(channels::tileWidth(400, 2, 9), 195.5);
}

TEST(Channels, CategoryIcons) {
  using merchant_categories::CategoryIcon;
  EXPECT_EQ(merchant_categories::merchantCategoryIcon("noodles"), (CategoryIcon{"ramen_dining", false}));
  EXPECT_EQ(merchant_categories::merchantCategoryIcon("malatang"), (CategoryIcon{"soup_kitchen", true}));
  EXPECT_EQ(merchant_categories::merchantCategoryIcon("pet_supplies"), (CategoryIcon{"pets", true}));
  EXPECT_EQ(merchant_categories::merchantCategoryIcon(""), (CategoryIcon{"restaurant", true}));
  EXPECT_EQ(merchant_categories::merchantCategoryIcon("taxi"), (CategoryIcon{"restaurant", true}));
}

class VisibleChannels : public StartTest {};

TEST_F(VisibleChannels, TheServersListInTableOrderKeptForTheNextStart) {
  EXPECT_EQ(keysOf(ChannelConfig::visible()), (std::vector<std::string>{"food", "voucher"}));
  fp.model<area_account::Model>().channels = {{"enabled", {"forum", "food", "unknown", "food"}}};
  run(ChannelConfig::load(api, prefs::instance()));
  EXPECT_EQ(keysOf(ChannelConfig::visible()), (std::vector<std::string>{"food", "forum"}));
  EXPECT_EQ(prefs::instance().getStringList("kv_visible_channels"),
            (prefs::StringList{"forum", "food", "unknown", "food"}));

  // The next start shows the stored list before the network answers, and keeps it when
  // the server cannot be reached.
  ChannelConfig::resetForTests();
  fp.fault("GET", "/channels", fake::Fault::dropBeforeHead());
  run(ChannelConfig::load(api, prefs::instance()));
  EXPECT_EQ(keysOf(ChannelConfig::visible()), (std::vector<std::string>{"food", "forum"}));

  // An empty answer is a real one: no channel shows, and an empty list is stored ...
  fp.clearFaults();
  fp.model<area_account::Model>().channels = json::object();
  run(ChannelConfig::load(api, prefs::instance()));
  EXPECT_TRUE(ChannelConfig::visible().empty());
  EXPECT_EQ(prefs::instance().getStringList("kv_visible_channels"), prefs::StringList{});
  // ... which the next start skips: the defaults show until the server answers.
  ChannelConfig::resetForTests();
  fp.fault("GET", "/channels", fake::Fault::html500());
  run(ChannelConfig::load(api, prefs::instance()));
  EXPECT_EQ(keysOf(ChannelConfig::visible()), (std::vector<std::string>{"food", "voucher"}));
}

class ChannelGrid : public StartWindowTest {};

TEST_F(ChannelGrid, LaysTilesOutByWidthAndReportsTaps) {
  fp.model<area_account::Model>().config = {{"copy", {{"channel.food.name", "外卖"}}}};
  run(RemoteCopy::refresh(api));
  openWindow(1000, 520);
  std::vector<std::string> tapped;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 24);
  column->set_border_width(24);
  auto* bar = Gtk::make_managed<KvChannelBar>("errand");
  auto* all = Gtk::make_managed<KvChannelGrid>(channels::all(), [&](const KvChannel& c) { tapped.push_back(c.key); });
  auto* narrow = Gtk::make_managed<KvChannelGrid>(channels::all(), nullptr);
  narrow->set_size_request(400, -1);
  narrow->set_hexpand(false);
  narrow->set_halign(Gtk::ALIGN_START);
  auto* two = Gtk::make_managed<KvChannelGrid>(ChannelConfig::visible(), nullptr);
  column->pack_start(*bar, false, false);
  column->pack_start(*all, false, false);
  column->pack_start(*narrow, false, false);
  column->pack_start(*two, false, false);
  column->show_all();
  static_cast<Gtk::Box*>(screen)->pack_start(*column, true, true);
  test_window::settle();
  test_loop::spin(std::chrono::milliseconds(50));
  test_window::settle();
  EXPECT_EQ(all->columns(), 7);
  EXPECT_EQ(narrow->columns(), 5);
  EXPECT_EQ(two->columns(), 2);
  EXPECT_EQ(bar->get_allocated_height(), 3);
  EXPECT_TRUE(start_ui::shows(*all, "外卖"));
  EXPECT_TRUE(start_ui::shows(*all, "买菜买水果"));
  screenshot("start_channel_grid");

  auto* stay = dynamic_cast<Gtk::Button*>(test_window::findClass(*all, "kv-channel-stay"));
  ASSERT_NE(stay, nullptr);
  pointer::reveal(*stay);
  EXPECT_TRUE(pointer::press(*stay));
  EXPECT_EQ(tapped, std::vector<std::string>{"stay"});
  // Tiles of one row share the width less the gaps.
  auto* food = test_window::findClass(*narrow, "kv-channel-food");
  EXPECT_NEAR(food->get_allocated_width(), (400 - 4 * 9) / 5.0, 1.0);
}

}  // namespace
