// The shop's own small widgets: tags, notice strips, the dashed box and struck prices.
// With them come the page kit and the widgets the shop shares with its neighbours, so a
// shop file reads them all unqualified.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "shared/kit/brand.h"
#include "shared/kit/kit_bits.h"
#include "shared/kit/kv_style.h"
#include "shared/kit/page_kit.h"

namespace shop_ui {

using namespace page_kit;
using namespace kit_bits;

// A small outlined or tinted tag ("酒", "限时", allergen badges).
Gtk::Widget* tag(const std::string& s, KvInk color, bool filled = false);
// A full-width rounded strip: icon and up to two lines of text.
Gtk::Widget* noticeBar(const std::string& icon, const std::string& s, KvRole color, std::optional<KvRole> fill = {},
                       std::optional<KvRole> textColor = {});
// A box whose border is a dashed rounded outline in a faint ink colour.
Gtk::Box* dashedBox(Gtk::Widget& child);
// A line struck through (a regular price beside a flash price).
Gtk::Widget* struck(const std::string& s, double size);

}  // namespace shop_ui
