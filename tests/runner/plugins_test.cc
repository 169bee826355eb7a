// The URL launcher and file selector plugins, driven through their channels.
#include <file_selector/file_selector_options.h>
#include <file_selector/file_selector_plugin.h>
#include <kvembed/args.h>
#include <unistd.h>
#include <url_launcher/url_launcher_plugin.h>

#include <glib/gstdio.h>

#include <fstream>

#include "embed/channel_call.h"
#include "embed/view_fixture.h"
#include "support/temp_dir.h"

namespace {

using channel_call::call;
using kvembed::json;

// Opens a view and registers both plugins on it, so a test can reach either channel through the
// view's messenger. UrlLauncher and FileSelector are two names for this one class, which gives
// each suite its own name with the same set-up.
class PluginFixture : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // A skip raised in the base SetUp only returns from that function. Without this check the code
    // below would go on to use a view that was not set up.
    if (IsSkipped()) return;
    open("/nonexistent/libtessel.so", {});
    // The registrar reference is dropped at the end of SetUp, while the registration must last for
    // the whole test.
    g_autoptr(KvPluginRegistrar) url = kv_plugin_registry_get_registrar_for_plugin(kv_view_get_registry(view), "u");
    url_launcher_plugin_register_with_registrar(url);
    g_autoptr(KvPluginRegistrar) files = kv_plugin_registry_get_registrar_for_plugin(kv_view_get_registry(view), "f");
    file_selector_plugin_register_with_registrar(files);
    tmpDir = std::make_unique<TempDir>();
    tmp = tmpDir->path();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there is no folder yet; resetting an empty
    // pointer does nothing.
    tmpDir.reset();
    ViewFixture::TearDown();
  }
  kvembed::Messenger& messenger() { return *kv_view_get_messenger(view); }
  // Owns the folder for one test. `tmp` below is only its path as a string, so it must not be used
  // after the reset in TearDown.
  std::unique_ptr<TempDir> tmpDir;
  std::string tmp;
};

using UrlLauncher = PluginFixture;

// Sends each row through the channel and expects an error reply with the row's code. A missing
// url, one of the wrong type and an empty one are bad arguments. A text such as "no scheme here"
// passes that check and fails later as invalid_url, because it has no scheme.
TEST_F(UrlLauncher, ArgumentErrorsAreAnsweredNotThrown) {
  struct Case {
    const char* method;
    json args;
    const char* code;
  } cases[] = {
      {"launch", nullptr, kvembed::kBadArguments},
      {"launch", json::object(), kvembed::kBadArguments},
      {"canLaunch", json{{"url", 5}}, kvembed::kBadArguments},
      {"canLaunch", json{{"url", ""}}, kvembed::kBadArguments},
      {"launch", json::array({"https://x"}), kvembed::kBadArguments},
      {"launch", json{{"url", "no scheme here"}}, "invalid_url"},
      {"canLaunch", json{{"url", "/just/a/path"}}, "invalid_url"},
      {"openInBrowser", json{{"url", "https://corvane.com"}}, kvembed::kNotImplemented},
  };
  for (const auto& c : cases) {
    // Several rows share a method, so the trace adds the arguments to tell which row failed.
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
    auto r = call(messenger(), KV_URL_LAUNCHER_CHANNEL, c.method, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, c.code) << r.error.message;
  }
}

// Registers a handler for a scheme of this test only, in the private XDG folders the
// test runner gives each run, and checks canLaunch and launch against it.
TEST_F(UrlLauncher, CanLaunchFollowsTheRegisteredHandlersAndLaunchStartsIt) {
  // GIO writes the default handler and its desktop entry below these folders. Without private ones
  // the test would change the user's own settings.
  if (g_getenv("XDG_DATA_HOME") == nullptr || g_getenv("XDG_CONFIG_HOME") == nullptr)
    GTEST_SKIP() << "needs the private XDG folders of scripts/run-tests";
  // The process id keeps the scheme apart from those of other runs, so no handler can be known for
  // it at the first canLaunch.
  const std::string scheme = "kvtest-" + std::to_string(getpid());
  // The ampersand and the non-ASCII query show whether the address reaches the handler unchanged,
  // without being split by a shell or escaped again.
  const std::string url = scheme + ":open?id=42&名=值";
  const std::string marker = tmp + "/launched";
  const std::string script = tmp + "/handler.sh";
  {
    // The inner block closes the stream before the script is run. Otherwise its text might still
    // sit in the buffer, and Linux refuses to execute a file that is open for writing.
    std::ofstream s(script);
    // The script writes to a .part file and renames it, so the marker appears only once it is
    // complete; the wait below looks just for its existence. printf '%s' adds no newline, which
    // lets the content equal the url exactly.
    s << "#!/bin/sh\nprintf '%s' \"$1\" > '" << marker << ".part' && mv '" << marker << ".part' '" << marker << "'\n";
  }
  ASSERT_EQ(g_chmod(script.c_str(), 0700), 0);

  // With no handler, canLaunch succeeds with the value false, whereas launch is answered with an
  // error.
  auto before = call(messenger(), KV_URL_LAUNCHER_CHANNEL, "canLaunch", json{{"url", url}});
  ASSERT_TRUE(before.ok);
  EXPECT_EQ(before.value, false);
  auto refused = call(messenger(), KV_URL_LAUNCHER_CHANNEL, "launch", json{{"url", url}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error.code, "no_handler");

  g_autoptr(GError) error = nullptr;
  // The URI flag makes GIO pass the address itself as the script's first argument; without it GIO
  // would treat the argument as a local file.
  g_autoptr(GAppInfo) handler = g_app_info_create_from_commandline(script.c_str(), "kv test handler",
                                                                    G_APP_INFO_CREATE_SUPPORTS_URIS, &error);
  ASSERT_NE(handler, nullptr) << error->message;
  // GIO looks up the handler of a scheme under this content type, so kvtest-42 is found as
  // x-scheme-handler/kvtest-42.
  const std::string type = "x-scheme-handler/" + scheme;
  ASSERT_TRUE(g_app_info_set_as_default_for_type(handler, type.c_str(), &error)) << error->message;

  // The same question as before the registration now gives true, so the plugin must look the
  // handlers up again rather than keep its first answer.
  auto after = call(messenger(), KV_URL_LAUNCHER_CHANNEL, "canLaunch", json{{"url", url}});
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.value, true);
  auto launched = call(messenger(), KV_URL_LAUNCHER_CHANNEL, "launch", json{{"url", url}});
  EXPECT_TRUE(launched.ok) << launched.error.message;
  EXPECT_EQ(launched.value, true);
  // The reply to launch says that the handler was started, not that it finished, so the test waits
  // for the marker before it reads it.
  ASSERT_TRUE(test_loop::runUntil([&] { return g_file_test(marker.c_str(), G_FILE_TEST_EXISTS); }));
  g_autofree gchar* got = nullptr;
  ASSERT_TRUE(g_file_get_contents(marker.c_str(), &got, nullptr, nullptr));
  EXPECT_EQ(std::string(got), url);

  // Removes the default and then the desktop entry that was made for it, so the scheme does not
  // stay registered after the test.
  g_app_info_reset_type_associations(type.c_str());
  g_app_info_delete(handler);
}

namespace fso = file_selector_options;

TEST(FileSelectorOptions, ReadsEveryOption) {
  // In nlohmann braces, a list made only of pairs that start with a string becomes an object and
  // other lists become arrays. So "filters" is an array of two objects here, and each "patterns"
  // or "mimeTypes" is an array of strings.
  auto o = fso::parse(fso::Mode::saveFile, json{{"title", "保存图片"},
                                                {"confirmButtonText", "保存"},
                                                {"initialDirectory", "/tmp/x"},
                                                {"suggestedName", "分享.png"},
                                                {"sourcePath", "/tmp/x/a.png"},
                                                {"filters",
                                                 {{{"name", "图片"}, {"patterns", {"*.png", "*.jpg"}}},
                                                  {{"name", "PDF"}, {"mimeTypes", {"application/pdf"}}}}}});
  EXPECT_EQ(o.mode, fso::Mode::saveFile);
  EXPECT_EQ(o.title, "保存图片");
  EXPECT_EQ(o.confirmButtonText, "保存");
  EXPECT_EQ(o.initialDirectory, "/tmp/x");
  EXPECT_EQ(o.suggestedName, "分享.png");
  EXPECT_EQ(o.sourcePath, "/tmp/x/a.png");
  // saveFile takes either a source path or bytes, never both, so with sourcePath given this one
  // stays unset.
  EXPECT_FALSE(o.bytesBase64.has_value());
  ASSERT_EQ(o.filters.size(), 2u);
  EXPECT_EQ(o.filters[0].name, "图片");
  EXPECT_EQ(o.filters[0].patterns, (std::vector<std::string>{"*.png", "*.jpg"}));
  // A filter needs only one of the two lists; the one left out is empty, not an error.
  EXPECT_TRUE(o.filters[0].mimeTypes.empty());
  EXPECT_EQ(o.filters[1].mimeTypes, (std::vector<std::string>{"application/pdf"}));

  // Null stands for a call without arguments: the optional texts stay unset and the filter list is
  // empty.
  auto plain = fso::parse(fso::Mode::openMany, nullptr);
  EXPECT_FALSE(plain.title || plain.initialDirectory || plain.suggestedName);
  EXPECT_TRUE(plain.filters.empty());
  // Open dialogs take no file name.
  EXPECT_FALSE(fso::parse(fso::Mode::openOne, json{{"suggestedName", "a/b"}}).suggestedName.has_value());

  // Maps channel method names to modes. An unknown name gives no mode instead of throwing; the
  // channel test at the end sees the same name answered as not implemented.
  EXPECT_EQ(fso::modeFor("openFile"), fso::Mode::openOne);
  EXPECT_EQ(fso::modeFor("openFiles"), fso::Mode::openMany);
  EXPECT_EQ(fso::modeFor("getSavePath"), fso::Mode::savePath);
  EXPECT_EQ(fso::modeFor("saveFile"), fso::Mode::saveFile);
  EXPECT_FALSE(fso::modeFor("pickImage").has_value());
}

// Each row must make parse throw an ArgumentError whose text contains messagePart. Only that part
// is compared, so the rest of the wording may change. saveFile with neither source and saveFile
// with both expect the same "exactly one" message.
TEST(FileSelectorOptions, RefusesBadArgumentsNamingTheKey) {
  struct Case {
    fso::Mode mode;
    json args;
    const char* messagePart;
  } cases[] = {
      {fso::Mode::openOne, json::array(), "object"},
      {fso::Mode::openOne, json{{"title", 3}}, "'title'"},
      {fso::Mode::openOne, json{{"initialDirectory", "relative/dir"}}, "'initialDirectory'"},
      {fso::Mode::openOne, json{{"filters", "images"}}, "'filters'"},
      {fso::Mode::openOne, json{{"filters", {"images"}}}, "filter"},
      {fso::Mode::openOne, json{{"filters", {{{"patterns", {"*.png"}}}}}}, "'name'"},
      {fso::Mode::openOne, json{{"filters", {{{"name", "图片"}}}}}, "neither patterns nor mimeTypes"},
      {fso::Mode::openOne, json{{"filters", {{{"name", "图片"}, {"patterns", {1}}}}}}, "'patterns'"},
      {fso::Mode::savePath, json{{"suggestedName", "../escape.png"}}, "'suggestedName'"},
      {fso::Mode::savePath, json{{"suggestedName", ".."}}, "'suggestedName'"},
      {fso::Mode::saveFile, json{{"suggestedName", "a.txt"}}, "exactly one"},
      {fso::Mode::saveFile, json{{"sourcePath", "/a"}, {"bytesBase64", "AA=="}}, "exactly one"},
      {fso::Mode::saveFile, json{{"sourcePath", "a.png"}}, "'sourcePath'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    try {
      fso::parse(c.mode, c.args);
      // Reached only when parse returns normally. An exception of another type is not caught below
      // and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const kvembed::ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
    }
  }
}

using FileSelector = PluginFixture;

// The dialog GtkFileChooserNative opened in this process (no portal here).
GtkDialog* openChooser() {
  // Stays null when no dialog shows up before the wait ends, which is why the result of runUntil
  // is not needed.
  GtkDialog* found = nullptr;
  // The dialog is shown from the main loop, so the windows are searched again on each pass. The
  // visibility check passes over a hidden dialog left from an earlier call.
  test_loop::runUntil([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
        found = GTK_DIALOG(it->data);
    // Only the list belongs to the caller; the windows in it do not and must not be released here.
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

// Takes one save from the request to the file on disk, with the dialog answered by code, then
// cancels an open dialog.
TEST_F(FileSelector, SaveFileWritesTheBytesAndCancelAnswersNull) {
  std::optional<kvembed::Reply> saved;
  // Uses invoke with a callback because the reply comes only after the dialog is answered. A call
  // that waited for it here would never get to press the button.
  messenger().invoke(KV_FILE_SELECTOR_CHANNEL, "saveFile",
                     json{{"initialDirectory", tmp},
                          {"suggestedName", "分享.txt"},
                          {"bytesBase64", "aGVsbG8="},
                          {"filters", {{{"name", "文本"}, {"patterns", {"*.txt"}}}}}},
                     [&](kvembed::Reply r) { saved = std::move(r); });
  GtkDialog* dialog = openChooser();
  ASSERT_NE(dialog, nullptr);
  // The dialog must belong to the view's window, so that the window manager keeps it above that
  // window.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window));
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "文本");
  // Frees the list only; the filters still belong to the chooser.
  g_slist_free(filters);

  // A second dialog while one is open is refused.
  auto busy = call(messenger(), KV_FILE_SELECTOR_CHANNEL, "openFile");
  EXPECT_EQ(busy.error.code, "busy");

  // Stands in for a click on the save button. Folder and name come from the arguments, so nothing
  // has to be typed.
  gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(test_loop::runUntil([&] { return saved.has_value(); }));
  ASSERT_TRUE(saved->ok) << saved->error.message;
  // The reply is the full path, built from initialDirectory and suggestedName, not a flag or a
  // bare file name.
  const std::string path = tmp + "/分享.txt";
  EXPECT_EQ(saved->value, path);
  g_autofree gchar* content = nullptr;
  ASSERT_TRUE(g_file_get_contents(path.c_str(), &content, nullptr, nullptr));
  EXPECT_STREQ(content, "hello");

  std::optional<kvembed::Reply> opened;
  // The finished save must have cleared the busy state, or this second request would be refused.
  // openFiles differs from openFile in allowing a multiple selection, which is checked below.
  messenger().invoke(KV_FILE_SELECTOR_CHANNEL, "openFiles", json{{"initialDirectory", tmp}},
                     [&](kvembed::Reply r) { opened = std::move(r); });
  dialog = openChooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
  gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(test_loop::runUntil([&] { return opened.has_value(); }));
  // Cancelling is a normal outcome: the reply is ok and its value is null, so a caller can tell it
  // from a failure.
  EXPECT_TRUE(opened->ok);
  EXPECT_TRUE(opened->value.is_null());
}

TEST_F(FileSelector, BadArgumentsAndUnknownMethodsOpenNoDialog) {
  // The slash makes the suggested name invalid, so the call must be answered before a dialog is
  // created.
  auto bad = call(messenger(), KV_FILE_SELECTOR_CHANNEL, "getSavePath", json{{"suggestedName", "a/b.txt"}});
  EXPECT_EQ(bad.error.code, kvembed::kBadArguments);
  auto unknown = call(messenger(), KV_FILE_SELECTOR_CHANNEL, "pickImage");
  EXPECT_EQ(unknown.error.code, kvembed::kNotImplemented);
  // Nothing is left open: the next call is not refused as busy.
  std::optional<kvembed::Reply> reply;
  messenger().invoke(KV_FILE_SELECTOR_CHANNEL, "openFile", nullptr, [&](kvembed::Reply r) { reply = std::move(r); });
  GtkDialog* dialog = openChooser();
  ASSERT_NE(dialog, nullptr);
  // This is the response GTK gives when the window is closed instead of a button pressed; it must
  // count as a cancel too.
  gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(test_loop::runUntil([&] { return reply.has_value(); }));
  EXPECT_TRUE(reply->ok && reply->value.is_null());
}

}  // namespace
