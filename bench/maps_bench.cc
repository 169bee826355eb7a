// Maps: drawing one delivery-map pin at pixel ratio 2, and one keystroke in the city
// catalogue sheet holding 400 cities (filter, sort, rebuild the rows and lay them out).
// Medians of repeated runs.
#include <glib/gstdio.h>

#include <functional>

#include "kit_bench_page.h"
#include "runtime/prefs.h"
#include "shared/maps/city_picker.h"
#include "shared/maps/map_pin_bitmap.h"
#include "shared/maps/place_search_field.h"

namespace {

std::vector<uint8_t> drawPin(const std::string& label) {
  std::vector<uint8_t> png;
  auto run = [&]() -> Task<void> {
    // Arguments named before the co_await line (GCC 12 and temporaries in it).
    const KvColor pin = KvColor::hex(0x2E7D5B), fill = KvColor::hex(0xFFFDF8), ink = KvColor::hex(0x1F1A17);
    const IconGlyph store{0xE8D1};
    Task<std::vector<uint8_t>> drawing = map_pin_bitmap::buildPinBitmap(pin, store, label, fill, ink, 2.0);
    png = co_await std::move(drawing);
  };
  detach(run());  // drawing never waits, so the task has finished here
  return png;
}

// 400 cities over 20 initials, pinyin made of two syllables, in no particular order.
models::KvCityCatalog catalogue() {
  static const char* const kFirst[] = {"an", "bei", "chang", "da", "en", "fu", "gui", "hang", "ji", "kun",
                                       "lan", "ma", "nan", "ping", "qing", "ru", "shang", "tai", "wu", "xi"};
  static const char* const kSecond[] = {"an", "cheng", "du", "feng", "hai", "jiang", "kou", "lin", "ning", "ping",
                                        "qiao", "shan", "tian", "wan", "xing", "yang", "zhou", "yuan", "he", "men"};
  static const char* const kHan[] = {"安", "北", "长", "大", "恩", "福", "贵", "杭", "吉", "昆",
                                     "兰", "马", "南", "平", "青", "汝", "上", "泰", "武", "西"};
  static const char* const kHan2[] = {"安", "城", "都", "丰", "海", "江", "口", "林", "宁", "坪",
                                      "桥", "山", "田", "湾", "兴", "阳", "州", "源", "河", "门"};
  models::KvCityCatalog c;
  for (int k = 0; k < 400; ++k) {
    const int i = (k * 7) % 20, j = (k * 13 + k / 20) % 20;
    models::KvCity city;
    city.shortName = std::string(kHan[i]) + kHan2[j];
    city.name = city.shortName + "市";
    city.province = "某省";
    city.pinyin = std::string(kFirst[i]) + kSecond[j];
    city.initial = std::string(1, char(city.pinyin[0] - 'a' + 'A'));
    city.merchants = k % 5;
    c.all.push_back(city);
    if (k < 12) c.hot.push_back(city);
  }
  return c;
}

PlaceSearchField* findField(Gtk::Widget& w) {
  if (auto* f = dynamic_cast<PlaceSearchField*>(&w)) return f;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children())
      if (auto* f = findField(*child)) return f;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  kit_bench::init(argc, argv);

  std::vector<double> pin;
  drawPin("春熙路店");  // fonts and the icon face load once
  for (int r = 0; r < 201; ++r) {
    const auto t0 = kit_bench::Clock::now();
    const auto png = drawPin(r % 2 ? "春熙路店" : "成都市锦江区红星路三段一号 IFS 国际金融中心");
    pin.push_back(kit_bench::msSince(t0));
    if (png.empty()) return 1;
  }
  kit_bench::printMedian("one pin at ratio 2 (192 x 132 PNG)", pin);

  char* dir = g_dir_make_tmp("maps-bench-XXXXXX", nullptr);
  const std::string path = std::string(dir) + "/prefs.sqlite";
  {
    prefs::Store store(path);
    CityPref(store).save("上海市");
    const models::KvCityCatalog cat = catalogue();
    const CityCatalogSheetState::Loader loader = [cat]() -> Task<models::KvCityCatalog> { co_return cat; };
    Gtk::Window win;
    win.get_style_context()->add_class("kv-window");
    win.set_default_size(420, 760);
    win.show_all();
    kit_bench::waitForPaint(win);
    // Opening: the whole list for the empty query is built and laid out once.
    std::vector<double> open;
    CityCatalogSheet* sheet = nullptr;
    for (int r = 0; r < 9; ++r) {
      if (sheet != nullptr) {
        win.remove();
        delete sheet;
      }
      const auto t0 = kit_bench::Clock::now();
      auto state = std::make_shared<CityCatalogSheetState>(loader, CityPref(store), "上海市", "成都市");
      sheet = new CityCatalogSheet(state, Returns<std::string>());
      win.add(*sheet);
      win.check_resize();
      open.push_back(kit_bench::msSince(t0));
      kit_bench::waitForPaint(win);
    }
    kit_bench::printMedian("opening the sheet (400 rows built+laid out)", open);
    PlaceSearchField* field = findField(*sheet);
    if (field == nullptr) return 1;

    // Typing a pinyin and deleting it again: each keystroke narrows or widens the list;
    // the last deletion brings back all 400 rows with sections and index.
    const std::string word = "chang";
    std::vector<double> narrow, all;
    for (int r = 0; r < 25; ++r) {
      for (size_t n = 1; n <= word.size() * 2; ++n) {
        const size_t len = n <= word.size() ? n : word.size() * 2 - n;
        const auto t0 = kit_bench::Clock::now();
        field->entry().set_text(word.substr(0, len));
        win.check_resize();
        (len == 0 ? all : narrow).push_back(kit_bench::msSince(t0));
        kit_bench::waitForPaint(win);
      }
    }
    kit_bench::printMedian("keystroke, query typed (filter+sort+layout)", narrow);
    kit_bench::printMedian("keystroke to empty query (all 400 rows)", all);
    win.remove();
    delete sheet;
  }
  g_remove(path.c_str());
  g_rmdir(dir);
  g_free(dir);
  return 0;
}
