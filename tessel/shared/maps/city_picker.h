// Choosing the search city: the chip that shows it, the simple sheet of open cities and
// the catalogue sheet with sections, a letter index and a search over names and pinyin.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "runtime/result_slot.h"
#include "runtime/tween.h"
#include "runtime/weak_guard.h"
#include "shared/maps/city_sheet_state.h"

namespace prefs {
class Store;
}
class KvLabel;

struct KvCityChipOpts {
  std::string city;  // "" when none
  CitySheetState::Loader cities;
  std::function<void(const std::string& city)> onChanged;
  // With a catalogue loader and the store of the recent cities the chip opens the
  // catalogue sheet, else the simple one.
  CityCatalogSheetState::Loader catalog;
  prefs::Store* store = nullptr;
  std::string located;  // the city of the current position, or ""
};

class KvCityChip : public Gtk::Bin {
 public:
  explicit KvCityChip(KvCityChipOpts o);
  void setCity(const std::string& city);
  const std::string& city() const { return o_.city; }

 private:
  static Task<void> pick(KvCityChip* self, WeakGuard alive);
  void restyle();
  KvCityChipOpts o_;
  KvLabel* label_;
  LifeToken life_;
};

// Both sheets close their handle with the chosen city's name.
class CitySheet : public Gtk::Box {
 public:
  CitySheet(std::shared_ptr<CitySheetState> state, Returns<std::string> result);
  ~CitySheet() override;

 private:
  void redraw();
  std::shared_ptr<CitySheetState> state_;
  Returns<std::string> result_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
};

class CityCatalogSheet : public Gtk::Box {
 public:
  CityCatalogSheet(std::shared_ptr<CityCatalogSheetState> state, Returns<std::string> result);
  ~CityCatalogSheet() override;

  // Scrolls the list to a letter's heading (nothing for an unknown letter or before
  // the list is laid out).
  void jumpTo(const std::string& letter);
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // The heading row of a letter, while shown.
  Gtk::Widget* heading(const std::string& letter) const;

 private:
  void redraw();
  void fillRows(Gtk::Box& into, const city_catalog::Body& body, size_t from, size_t to);
  // Builds up to `n` more rows of the whole list; true while rows are left.
  bool buildMore(size_t n);
  Gtk::Widget* cityRow(const models::KvCity& city);
  Gtk::Widget* chipWrap(const std::vector<models::KvCity>& cities);

  std::shared_ptr<CityCatalogSheetState> state_;
  Returns<std::string> result_;
  Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ScrolledWindow scroller_;
  // The list holds the rows for the empty query (built once) and those of a search.
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box whole_{Gtk::ORIENTATION_VERTICAL}, found_{Gtk::ORIENTATION_VERTICAL};
  bool wholeBuilt_ = false;
  Gtk::Box index_{Gtk::ORIENTATION_VERTICAL};
  std::map<std::string, Gtk::Widget*> headings_;
  // The whole list opens with its first rows and builds the rest on idle turns, so the
  // sheet shows at once however long the catalogue is.
  city_catalog::Body wholeBody_;
  size_t wholeNext_ = 0;
  sigc::connection more_, jumpLater_;
  Tween scroll_;
};
