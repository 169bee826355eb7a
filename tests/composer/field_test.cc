// The composer's field in a real window: keys and pastes reach the entity controller
// through its value setter, the controller's own changes reach the buffer, and the
// entities show as tags.
#include <gtkmm.h>
#include <gtest/gtest.h>

#include "app/chat/ui/entity_text_view.h"
#include "composer_fixture.h"
#include "runtime/text.h"
#include "shared/kit/kv_style.h"
#include "support/window.h"

namespace {

using chat::MsgEntity;
using composer_test::ent;

class FieldWindow : public ::testing::Test {
 protected:
  FieldWindow() {
    kv_style::installTheme();
    field = Gtk::make_managed<chat::EntityTextView>(controller);
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->pack_end(*field, Gtk::PACK_SHRINK);
    page->show_all();
    detach(w.nav.push(page));
    test_window::settle();
    field->grab_focus();
  }

  // The tag names at UTF-16 offset `u16` of the buffer.
  std::vector<std::string> tagsAt(int64_t u16) {
    auto buffer = field->get_buffer();
    const std::string all = buffer->get_text(true);
    const auto byte = text::utf16ToUtf8Offset(all, size_t(u16));
    auto it = buffer->get_iter_at_offset(int(g_utf8_pointer_to_offset(all.c_str(), all.c_str() + byte)));
    std::vector<std::string> out;
    for (const auto& t : it.get_tags()) out.push_back(t->property_name().get_value());
    std::sort(out.begin(), out.end());
    return out;
  }

  chat::EntityTextController controller;
  test_window::Window w{420, 200};
  chat::EntityTextView* field = nullptr;
};

TEST_F(FieldWindow, TypingGoesThroughTheSetterAndStylesFollow) {
  controller.setWith(u"ab", {ent("bold", 0, 2)});
  test_window::settle();
  EXPECT_EQ(field->get_buffer()->get_text(true), "ab");
  EXPECT_EQ(tagsAt(0), std::vector<std::string>{"kv-bold"});
  // A key inside the bold word types bold; the cursor sits at the end after the load.
  auto buffer = field->get_buffer();
  buffer->place_cursor(buffer->get_iter_at_offset(1));
  test_window::sendKey(w.win, GDK_KEY_x);
  test_window::sendKeyRelease(w.win, GDK_KEY_x);
  test_window::settle();
  EXPECT_EQ(controller.text(), u"axb");
  ASSERT_EQ(controller.entities().size(), 1u);
  EXPECT_EQ(controller.entities()[0].length, 3);
  EXPECT_EQ(controller.value().selBase, 2);
  // A paste of astral and CJK text before it moves it by UTF-16 units.
  buffer->place_cursor(buffer->begin());
  buffer->insert_at_cursor("😀中");
  test_window::settle();
  EXPECT_EQ(text::toUtf8(controller.text()), "😀中axb");
  EXPECT_EQ(controller.entities()[0].offset, 3);
  EXPECT_TRUE(tagsAt(2).empty());
  EXPECT_EQ(tagsAt(3), std::vector<std::string>{"kv-bold"});

  // A selection and the menu's toggles, drawn one tag per style.
  buffer->select_range(buffer->get_iter_at_offset(1), buffer->get_iter_at_offset(3));  // "中a", in characters
  test_window::settle();
  EXPECT_EQ(controller.value().selStart(), 2);
  EXPECT_EQ(controller.value().selEnd(), 4);
  controller.toggle("spoiler");
  controller.toggle("underline");
  controller.toggle("strike");
  test_window::settle();
  EXPECT_EQ(tagsAt(3), (std::vector<std::string>{"kv-bold", "kv-spoiler", "kv-strike"}));
  buffer->place_cursor(buffer->end());  // a cursor move only: the styles stay
  test_window::settle();
  EXPECT_EQ(controller.entities().size(), 4u);
  test_window::screenshot(w.win, "composer-field");

  controller.clearAll();
  test_window::settle();
  EXPECT_EQ(buffer->get_text(true), "");
}

// A key at each edge of a styled word: the buffer gives the typed character its
// neighbour's tags or none, and the field keeps or mends them to match the entities, also
// where a repeated letter lets the diff place the edit later than the buffer made it.
TEST_F(FieldWindow, KeysAtStyleEdgesTakeTheEntitiesStyles) {
  struct Case {
    const char* text;
    std::vector<MsgEntity> entities;
    int at;  // the cursor, in characters
    guint key;
    std::vector<std::vector<std::string>> want;  // tags of each character after the key
  };
  const std::vector<std::string> b{"kv-bold"}, i{"kv-italic"}, none{};
  const std::vector<MsgEntity> words{ent("bold", 0, 2), ent("italic", 3, 2)};
  const Case cases[] = {
      {"ab cd", words, 0, GDK_KEY_x, {none, b, b, none, i, i}},  // before the bold word: it moves on
      {"ab cd", words, 1, GDK_KEY_x, {b, b, b, none, i, i}},     // inside it: it grows
      {"ab cd", words, 2, GDK_KEY_x, {b, b, none, none, i, i}},  // at its end: outside
      {"ab cd", words, 3, GDK_KEY_x, {b, b, none, none, i, i}},  // before the italic word
      {"ab cd", words, 5, GDK_KEY_x, {b, b, none, i, i, none}},  // at the text's end
      // "a" typed before a bold "a": the diff finds it after, so the first stays bold.
      {"ab", {ent("bold", 0, 1)}, 0, GDK_KEY_a, {b, none, none}},
      // The plain "a" before a bold "a" erased: the diff finds the bold one gone.
      {"aab", {ent("bold", 1, 1)}, 1, GDK_KEY_BackSpace, {none, none}},
  };
  auto buffer = field->get_buffer();
  for (const auto& c : cases) {
    controller.setWith(text::toUtf16(c.text), c.entities);
    test_window::settle();
    buffer->place_cursor(buffer->get_iter_at_offset(c.at));
    if (c.key == GDK_KEY_BackSpace) {
      // What the view's own binding calls (a synthetic event carries no hardware key).
      Gtk::TextIter cursor = buffer->get_iter_at_mark(buffer->get_insert());
      buffer->backspace(cursor, true, true);
    } else {
      test_window::sendKey(w.win, c.key);
      test_window::sendKeyRelease(w.win, c.key);
    }
    test_window::settle();
    ASSERT_EQ(controller.text().size(), c.want.size()) << c.text << " at " << c.at;
    for (size_t k = 0; k < c.want.size(); ++k) {
      EXPECT_EQ(tagsAt(int64_t(k)), c.want[k]) << c.text << ", key at " << c.at << ", char " << k;
    }
  }
}

// The controller's own edit (the emoji panel's insert) goes into the buffer as an edit of
// its stretch, not a new text: a mark elsewhere moves with it and the styles follow.
TEST_F(FieldWindow, ControllerEditsOnlyTheirStretch) {
  controller.setWith(u"ab cd", {ent("bold", 0, 2), ent("italic", 3, 2)});
  test_window::settle();
  auto buffer = field->get_buffer();
  auto mark = buffer->create_mark(buffer->get_iter_at_offset(4));
  controller.setValue(chat::EditValue::collapsed(u"a😀b cd", 3));
  test_window::settle();
  EXPECT_EQ(buffer->get_text(true), "a😀b cd");
  EXPECT_EQ(buffer->get_iter_at_mark(mark).get_offset(), 5) << "the text was set anew";
  const std::vector<std::string> b{"kv-bold"}, i{"kv-italic"}, none{};
  EXPECT_EQ(tagsAt(1), b);
  EXPECT_EQ(tagsAt(3), b);
  EXPECT_EQ(tagsAt(4), none);
  EXPECT_EQ(tagsAt(5), i);
  EXPECT_EQ(controller.value().selBase, 3);
  // One astral character for another: the pair is replaced whole.
  controller.setValue(chat::EditValue::collapsed(u"a😁b cd", 3));
  test_window::settle();
  EXPECT_EQ(buffer->get_text(true), "a😁b cd");
  EXPECT_EQ(tagsAt(1), b);
  buffer->delete_mark(mark);
}

}  // namespace
