// Limited fields count user-perceived characters and cut a paste between clusters; the
// app-wide key handlers see keys before the focus widget and mark held-down presses.
#include <gtest/gtest.h>

#include "runtime/key_handlers.h"
#include "runtime/text.h"
#include "shared/kit/kv_field.h"
#include "shared/kit/kv_text_area.h"
#include "support/window.h"

namespace {

const std::string kFamily = "👨‍👩‍👧";  // one character of five code points
const std::string kFlag = "🇨🇳";        // one character of two

TEST(ClusterFit, KeepsWholeClustersThatFit) {
  EXPECT_EQ(text::splitClusters("a" + kFamily + "é" + kFlag),
            (std::vector<std::string>{"a", kFamily, "é", kFlag}));
  EXPECT_TRUE(text::splitClusters("").empty());
  struct Case {
    std::string before, inserted, after;
    size_t limit;
    std::string fit;
  } cases[] = {
      {"", "abc", "", 5, "abc"},
      {"ab", "cdef", "", 4, "cd"},
      {"", kFamily + kFamily + kFamily, "", 2, kFamily + kFamily},
      {"a", kFlag + kFlag, "z", 3, kFlag},  // the text after the caret stays counted
      {"abc", "d", "", 3, ""},
      // A combining mark joins the character before it: it adds nothing to the count.
      {"abc", "\u0301x", "", 3, "\u0301"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::fitClusters(c.before, c.inserted, c.after, c.limit), c.fit) << c.inserted;
}

TEST(KvFieldLimit, PasteKeepsWholeClustersAndTheTextAfterTheCaret) {
  test_window::Window w;
  KvField field("hint");
  field.setLimit(4, true);
  field.set_text("ab");
  int pos = 1;
  field.insert_text(kFamily + kFamily + kFamily, -1, pos);  // as a paste at the caret
  EXPECT_EQ(field.get_text().raw(), "a" + kFamily + kFamily + "b");
  EXPECT_EQ(field.counterText(), "4/4");
  pos = 0;
  field.insert_text("x", -1, pos);
  EXPECT_EQ(field.get_text().raw(), "a" + kFamily + kFamily + "b") << "a full field takes nothing";
  KvField free;
  free.set_text(kFamily + kFamily + kFamily);
  EXPECT_EQ(free.get_text().raw(), kFamily + kFamily + kFamily);
}

TEST(KvTextAreaLimit, PasteKeepsWholeClustersAndCounts) {
  test_window::Window w;
  auto* area = Gtk::make_managed<KvTextArea>("说点什么", KvTextAreaOpts{.lines = 2, .maxChars = 3, .counter = true});
  detach(w.nav.push(area));
  std::string seen;
  area->changed.connect([&](const std::string& t) { seen = t; });
  auto buffer = area->view().get_buffer();
  buffer->insert_at_cursor("第" + kFlag + kFlag + kFlag);
  EXPECT_EQ(area->text(), "第" + kFlag + kFlag);
  EXPECT_EQ(seen, area->text());
  buffer->place_cursor(buffer->begin());
  buffer->insert_at_cursor("早");
  EXPECT_EQ(area->text(), "第" + kFlag + kFlag);
  buffer->set_text("");
  EXPECT_EQ(seen, "");
}

TEST(KeyHandlers, SeeKeysFirstAndMarkHeldDownPresses) {
  test_window::Window w;
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  detach(w.nav.push(entry));
  test_window::settle();
  entry->grab_focus();
  std::vector<key_handlers::Key> seen;
  bool claim = true;
  key_handlers::Registration first(*entry, [&](const key_handlers::Key& k) {
    seen.push_back(k);
    return claim;
  });
  int second = 0;
  key_handlers::Registration other(*entry, [&](const key_handlers::Key&) { return ++second, false; });
  test_window::sendKey(w.win, GDK_KEY_a);
  test_window::sendKey(w.win, GDK_KEY_a);  // no release between: held down
  test_window::sendKeyRelease(w.win, GDK_KEY_a);
  test_window::sendKey(w.win, GDK_KEY_a);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].repeat);
  EXPECT_TRUE(seen[1].repeat);
  EXPECT_FALSE(seen[2].repeat);
  EXPECT_EQ(entry->get_text(), "") << "a claimed key never reaches the focus widget";
  EXPECT_EQ(second, 0);
  claim = false;
  test_window::sendKeyRelease(w.win, GDK_KEY_a);
  test_window::sendKey(w.win, GDK_KEY_b);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(entry->get_text(), "b");
}

}  // namespace
