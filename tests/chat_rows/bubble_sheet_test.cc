// Every fixture as rows in a real window, own and others', runs, selection and highlight,
// light and dark, 400 and 1280 px wide, into build/screens/bubbles-*.png.
#include <gtkmm.h>

#include "app/chat/ui/bubble.h"
#include "app/chat/ui/text_view.h"
#include "rows_window_fixture.h"
#include "support/main_loop.h"

namespace {

using chat::RunPos;
using rows::RowsWindow;

// The fixtures in pages of a sheet; runs follow consecutive senders.
const std::vector<std::vector<std::string>> kPages = {
    {"service_create", "text_entities", "text_astral", "text_commands", "text_long", "big_emoji", "sticker", "dice"},
    {"video_note", "photo_caption", "photo_bare", "album_1", "voice", "file", "location"},
    {"contact", "card", "poll", "call_in_missed", "call_out_ended", "call_out_missed", "forward", "forward_chat", "reply",
     "reply_deleted", "reply_photo"},
    {"reactions", "views", "views_small", "edited", "silent", "signature", "keyboard", "preview"},
    {"service_title", "service_photo", "service_pin", "service_add", "service_join", "service_leave", "service_kick",
     "service_call", "own_sent", "own_read", "own_sending", "own_failed"},
};

int64_t senderOf(const std::string& name) {
  auto m = rows::message(name);
  return m->sender ? m->sender->id : rows::kMe;
}

Gtk::Box* sheet(const std::vector<std::string>& names, const chat::ChatPtr& chat, int width) {
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (size_t i = 0; i < names.size(); ++i) {
    const bool joinsPrev = i > 0 && senderOf(names[i - 1]) == senderOf(names[i]);
    const bool joinsNext = i + 1 < names.size() && senderOf(names[i + 1]) == senderOf(names[i]);
    const RunPos pos = joinsPrev ? (joinsNext ? RunPos::middle : RunPos::last) : (joinsNext ? RunPos::first : RunPos::single);
    auto* r = rows::row(names[i], chat, {}, pos);
    r->setWindowWidth(width);  // as the list does before a row shows
    col->pack_start(*r, Gtk::PACK_SHRINK);
  }
  return col;
}

TEST_F(RowsWindow, BubbleSheet) {
  auto chat = rows::chatOf("group", 48);
  for (bool dark : {false, true}) {
    setTheme(dark);
    for (int width : {400, 1280}) {
      window.resize(width, 900);
      for (size_t p = 0; p < kPages.size(); ++p) {
        auto* col = sheet(kPages[p], chat, width);
        auto& page = show(*col);
        test_window::settle();
        const std::string name = std::string("bubbles-") + (dark ? "dark" : "light") + "-" + std::to_string(width) +
                                 "-" + std::to_string(p + 1);
        test_window::writePng(page, test_window::screenPath(name));
        // Bubbles keep to the width limit of their window.
        for (auto* row : col->get_children()) {
          auto* r = dynamic_cast<chat::MessageRow*>(row);
          if (r == nullptr || r->bubble() == nullptr) continue;
          EXPECT_EQ(window.win.get_allocated_width(), width) << name;
          const int limit = int(row_rules::bubbleMaxWidth(width)) + 6;
          EXPECT_LE(r->bubble()->get_allocated_width(), limit) << name;
        }
        window.nav.pop();
        test_window::settle();
      }
    }
  }
}

TEST_F(RowsWindow, RunsSelectionAndHighlight) {
  auto chat = rows::chatOf("group", 48);
  for (bool dark : {false, true}) {
    setTheme(dark);
    window.resize(640, 900);
    auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    std::vector<chat::MessageRow*> run;
    for (auto [name, pos] : {std::pair{"edited", RunPos::first}, {"signature", RunPos::middle}, {"reactions", RunPos::last}}) {
      run.push_back(rows::row(name, chat, {}, pos));
      col->pack_start(*run.back(), Gtk::PACK_SHRINK);
    }
    col->pack_start(*rows::row("own_sent", chat, {}, RunPos::single, true, true), Gtk::PACK_SHRINK);
    col->pack_start(*rows::row("text_astral", chat, {}, RunPos::single, true, false), Gtk::PACK_SHRINK);
    auto* lit = rows::row("photo_caption", chat, {}, RunPos::single, false, false, true);
    col->pack_start(*lit, Gtk::PACK_SHRINK);
    auto& page = show(*col);
    test_window::writePng(page, test_window::screenPath(std::string("bubbles-run-select-") + (dark ? "dark" : "light")));
    // The run: the name on the top bubble only, the avatar beside the bottom one, one indent.
    int x0 = -1;
    for (size_t i = 0; i < run.size(); ++i) {
      EXPECT_EQ(test_window::findClass(*run[i], "kv-sender-name") != nullptr, i == 0) << i;
      auto* slot = test_window::findClass(*run[i], "kv-avatar-slot");
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->get_allocated_width(), 38);
      EXPECT_EQ(dynamic_cast<Gtk::Container*>(slot)->get_children().size(), i == 2 ? 1u : 0u) << i;
      int bx = 0, by = 0;
      run[i]->bubble()->translate_coordinates(*run[i], 0, 0, bx, by);
      if (x0 < 0) x0 = bx;
      EXPECT_EQ(bx, x0) << i;
    }
    EXPECT_DOUBLE_EQ(lit->highlight(), 1);
    lit->setHighlighted(false);  // motion is off here: the fade ends at once
    EXPECT_DOUBLE_EQ(lit->highlight(), 0);
    window.nav.pop();
    test_window::settle();
  }
}

// Every fixture's text laid out at two widths without a warning from Pango.
TEST_F(RowsWindow, EveryTextLaysOutCleanly) {
  static int warnings = 0;
  const guint id = g_log_set_handler("Pango", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                     [](const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++warnings; }, nullptr);
  auto* col = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  std::vector<chat::MessageText*> texts;
  for (const auto& m : rows::messages()) {
    // Cut entities too: edges inside surrogate pairs and past the end.
    auto entities = m->entities;
    entities.push_back(rows::entity("spoiler", 1, 2));
    entities.push_back(rows::entity("bold", 0, int64_t(m->text.size()) + 5));
    auto* t = text_view::make(m->text, entities, chat::MessageTextStyle{}, chat::TextTapHandlers{},
                              Gtk::make_managed<Gtk::Label>("12:00"));
    texts.push_back(t);
    col->pack_start(*t, Gtk::PACK_SHRINK);
  }
  window.resize(300, 900);
  show(*col);
  for (auto* t : texts) {
    EXPECT_GT(t->get_allocated_height(), 0);
    // The trailing part stays inside the text's box.
    EXPECT_LE(t->trailingBox().get_x() + t->trailingBox().get_width(), t->get_allocated_width() + 1);
  }
  g_log_remove_handler("Pango", id);
  EXPECT_EQ(warnings, 0);
}

// A text is shaped once per width it is given: a width it fits in unwrapped shares the
// layout of its natural width, and sizes asked again after a resize lay nothing out.
TEST_F(RowsWindow, ATextIsLaidOutOncePerWidth) {
  std::string words;
  while (words.size() < 600) words += "你好 world example.com/x #标签 ";
  for (const std::string& text : {std::string("短短一句 ok"), words}) {
    auto* t = text_view::make(text, {rows::entity("bold", 0, 2), rows::entity("url", 9, 13)}, chat::MessageTextStyle{},
                              chat::TextTapHandlers{}, Gtk::make_managed<Gtk::Label>("12:00"));
    PangoLayout* layout = t->layout();
    int min = 0, natural = 0, high = 0, fits = 0, narrow = 0;
    t->get_preferred_width(min, natural);
    t->get_preferred_height_for_width(natural, min, high);
    const guint unwrapped = pango_layout_get_serial(layout);
    t->get_preferred_height_for_width(natural + 40, min, fits);
    EXPECT_EQ(fits, high);
    EXPECT_EQ(pango_layout_get_serial(layout), unwrapped);
    t->get_preferred_height_for_width(60, min, narrow);
    const guint at60 = pango_layout_get_serial(layout);
    EXPECT_GT(narrow, high);
    t->queue_resize();  // GTK forgets its own sizes; the text keeps its
    int again = 0;
    t->get_preferred_width(min, natural);
    t->get_preferred_height_for_width(60, min, again);
    EXPECT_EQ(again, narrow);
    EXPECT_EQ(pango_layout_get_serial(layout), at60);
    delete t;
  }
}

// The spans' looks as Pango attributes: one a run of touching spans that share a look,
// and a spoiler's colours over those of a link inside it.
TEST_F(RowsWindow, TextAttributesFollowTheSpansByRuns) {
  auto* t = text_view::make("abcdefghijklmnop",
                            {rows::entity("bold", 0, 5), rows::entity("italic", 3, 5), rows::entity("url", 10, 4),
                             rows::entity("spoiler", 9, 6)},
                            chat::MessageTextStyle{}, chat::TextTapHandlers{}, nullptr);
  PangoAttrList* list = pango_layout_get_attributes(t->layout());
  std::vector<std::pair<guint, guint>> weights, styles, foregrounds;
  GSList* all = pango_attr_list_get_attributes(list);
  for (GSList* l = all; l != nullptr; l = l->next) {
    const auto* a = static_cast<PangoAttribute*>(l->data);
    const std::pair<guint, guint> range{a->start_index, a->end_index};
    if (a->klass->type == PANGO_ATTR_WEIGHT) weights.push_back(range);
    if (a->klass->type == PANGO_ATTR_STYLE) styles.push_back(range);
    if (a->klass->type == PANGO_ATTR_FOREGROUND && range.first > 0) foregrounds.push_back(range);
  }
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  using Ranges = std::vector<std::pair<guint, guint>>;
  EXPECT_EQ(weights, (Ranges{{0, 5}}));  // two spans, one attribute
  EXPECT_EQ(styles, (Ranges{{3, 8}}));
  EXPECT_EQ(foregrounds, (Ranges{{9, 15}}));  // the hidden colour, the link's under it
  PangoAttrIterator* it = pango_attr_list_get_iterator(list);
  int start = 0, end = 0;
  do pango_attr_iterator_range(it, &start, &end);
  while (end <= 11 && pango_attr_iterator_next(it));
  const auto* alpha = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_FOREGROUND_ALPHA));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->value, 1);  // the link's letters are hidden too
  pango_attr_iterator_destroy(it);
  delete t;
}

}  // namespace
