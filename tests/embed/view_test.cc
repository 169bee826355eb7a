/*
 * Checks a KvView from realize to its first frame or a failed load, then its drawing and its
 * plugin registrars. A test that needs a view calls open(), which realizes it inside a hidden
 * window, and then runs the main loop until the awaited state appears, because the app library is
 * loaded after realize returns. What the app saw comes back as data keys on the view object. Tests
 * that need no running app pass a library path that cannot load.
 */
#include "embed/view_fixture.h"
#include "support/main_loop.h"

namespace {

using std::chrono::milliseconds;

TEST_F(ViewFixture, StartsTheAppAfterPluginsAndShowsTheWindowOnFirstFrame) {
  open(KV_TEST_APP_LIB, {"--flag", "two words", "中文", ""});
  GObject* object = G_OBJECT(view);
  // open() registers its plugin handler only after realize, so an app started inside realize would
  // run before the plugin exists. The key being unset here shows the start was put off.
  EXPECT_EQ(g_object_get_data(object, "test-app-args"), nullptr) << "started inside realize";
  EXPECT_FALSE(gtk_widget_get_visible(window));

  ASSERT_TRUE(test_loop::runUntil([&] { return firstFrames > 0; }));
  EXPECT_EQ(kv_view_get_load_error(view), nullptr);
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(object, "test-app-saw-plugin")), 1);
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(object, "test-app-argc")), 4);
  // The array still belongs to the view's object data and is copied, not freed. Its length runs to
  // the terminating null, so the empty fourth argument counts too.
  auto** args = static_cast<gchar**>(g_object_get_data(object, "test-app-args"));
  ASSERT_NE(args, nullptr);
  std::vector<std::string> got(args, args + g_strv_length(args));
  EXPECT_EQ(got, (std::vector<std::string>{"--flag", "two words", "中文", ""}));

  // Fired while the window was hidden (GTK draws nothing then), and the window then shows.
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(object, "test-app-visible-before")), 0);
  // The fixture starts this flag as true, so false proves that the handler ran and found the
  // window hidden.
  EXPECT_FALSE(visibleAtSignal);
  EXPECT_TRUE(gtk_widget_get_visible(window));
  EXPECT_TRUE(kv_view_first_frame_seen(view));
  // Gives a second emission time to arrive; the handler counts each one.
  test_loop::spin(milliseconds(30));
  EXPECT_EQ(firstFrames, 1);
}

TEST_F(ViewFixture, NoArgumentsGiveAnEmptyVector) {
  KvProject* project = kv_project_new();
  gchar** args = kv_project_get_entrypoint_arguments(project);
  // Null has to be ruled out first: g_strv_length would log a critical for it and return 0, which
  // the next check would accept.
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(g_strv_length(args), 0u);
  kv_project_set_entrypoint_arguments(project, nullptr);
  EXPECT_EQ(g_strv_length(kv_project_get_entrypoint_arguments(project)), 0u);
  // Without an override the application library is lib/libtessel.so beside the executable.
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  g_autofree gchar* dir = g_path_get_dirname(exe);
  g_autofree gchar* expected = g_build_filename(dir, "lib", "libtessel.so", nullptr);
  EXPECT_STREQ(kv_project_get_app_library_path(project), expected);
  g_object_unref(project);
}

TEST_F(ViewFixture, LoadFailuresKeepTheLoadersMessageAndTheWindowHidden) {
  struct Case {
    const char* library;
    const char* messagePart;
  } cases[] = {
      // The loader's own words follow the process language (the app sets Chinese).
      {"/nonexistent/libnothere.so", "/nonexistent/libnothere.so"},
      {"libm.so.6", "kv_app_main"},  // loads, but has no entry
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    // The next open() overwrites window and view, and TearDown destroys only the window it finds
    // there, so the previous round's window must go first. The frame counter is shared between
    // rounds as well.
    if (window != nullptr) gtk_widget_destroy(window);
    firstFrames = 0;
    open(c.library, {});
    ASSERT_TRUE(test_loop::runUntil([&] { return kv_view_get_load_error(view) != nullptr; }));
    EXPECT_NE(std::string(kv_view_get_load_error(view)).find(c.messagePart), std::string::npos)
        << kv_view_get_load_error(view);
    // The error alone does not rule out a late first frame, so the loop runs on before the window
    // is checked.
    test_loop::spin(milliseconds(50));
    EXPECT_EQ(firstFrames, 0);
    EXPECT_FALSE(kv_view_first_frame_seen(view));
    EXPECT_FALSE(gtk_widget_get_visible(window));
  }
}

TEST_F(ViewFixture, DrawsItsBackgroundColour) {
  open("/nonexistent/libnothere.so", {});
  GdkRGBA colour;
  ASSERT_TRUE(gdk_rgba_parse(&colour, "#336699"));
  kv_view_set_background_color(view, &colour);
  gtk_widget_show(window);
  // The pixel at (5, 5) exists only once layout has given the view a real size; before that the
  // surface could be as small as 1 by 1.
  ASSERT_TRUE(test_loop::runUntil([&] { return allocated(); }));
  EXPECT_EQ(pixelAt(5, 5), 0x336699u);
}

TEST_F(ViewFixture, RegistrarsByNameHandOutTheViewsChannels) {
  open("/nonexistent/libnothere.so", {});
  KvPluginRegistry* registry = kv_view_get_registry(view);
  KvPluginRegistrar* a = kv_plugin_registry_get_registrar_for_plugin(registry, "APlugin");
  KvPluginRegistrar* b = kv_plugin_registry_get_registrar_for_plugin(registry, "BPlugin");
  EXPECT_STREQ(kv_plugin_registrar_get_name(a), "APlugin");
  EXPECT_EQ(kv_plugin_registrar_get_view(a), view);
  EXPECT_EQ(kv_plugin_registrar_get_messenger(b), kv_view_get_messenger(view));
  EXPECT_EQ(kv_plugin_registrar_get_frames(b), kv_view_get_frames(view));
  g_auto(GStrv) names = kv_plugin_registry_dup_plugin_names(registry);
  ASSERT_EQ(g_strv_length(names), 2u);
  EXPECT_STREQ(names[0], "APlugin");
  EXPECT_STREQ(names[1], "BPlugin");
  // Each registrar is released by this test. This one goes while the view is alive, the other is
  // kept past the view's end.
  g_object_unref(b);
  // A registrar that outlives its view forgets it instead of dangling.
  gtk_widget_destroy(window);
  // Cleared so that TearDown does not destroy the window a second time.
  window = nullptr;
  EXPECT_EQ(kv_plugin_registrar_get_view(a), nullptr);
  EXPECT_EQ(kv_plugin_registrar_get_messenger(a), nullptr);
  g_object_unref(a);
}

}  // namespace
