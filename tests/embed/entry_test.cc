// The application library's own entry, loaded by the view as the runner loads it.
#include "app/entry.h"
#include "embed/view_fixture.h"
#include "runtime/channel.h"
#include "support/main_loop.h"

namespace {

TEST_F(ViewFixture, TesselEntryKeepsArgumentsFillsThePageAndReportsTheFirstFrame) {
  open(KV_BUNDLE_DIR "/lib/libtessel.so", {"--open", "https://corvane.com/v/1", "两个 词"});
  ASSERT_TRUE(test_loop::runUntil([&] { return firstFrames > 0; })) << (kv_view_get_load_error(view) ?: "");
  EXPECT_FALSE(visibleAtSignal);
  EXPECT_EQ(entry::arguments(), (std::vector<std::string>{"--open", "https://corvane.com/v/1", "两个 词"}));
  EXPECT_EQ(channel::messenger(), kv_view_get_messenger(view));

  GtkWidget* child = gtk_bin_get_child(GTK_BIN(view));
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(child));
  ASSERT_TRUE(test_loop::runUntil([&] { return allocated(); }));
  EXPECT_EQ(pixelAt(10, 10), 0xF0EEE6u);  // the light page colour, not the view's black
}

}  // namespace
