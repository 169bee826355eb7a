// Channel "corvane/file_selector". Dialogs are GtkFileChooserNative, modal to the
// view's window; one at a time. Cancelling answers null.
//   openFile    {title?, confirmButtonText?, initialDirectory?, filters?} -> path | null
//   openFiles   {same}                                                    -> [path...] | null
//   getSavePath {same, suggestedName?}                                    -> path | null
//   saveFile    {same as getSavePath, and one of sourcePath | bytesBase64} -> the written path | null
//   filters: [{"name": "图片", "patterns": ["*.png", "*.jpg"], "mimeTypes": ["image/png"]}]
//   (each filter needs a name and at least one pattern or MIME type).
// Errors: "bad_arguments", "busy" (a dialog is already open), "write_failed".
#include "file_selector/file_selector_plugin.h"

#include <kvembed/channel.h>

#include <memory>

#include "file_selector/file_selector_options.h"

namespace file_selector {

namespace {

using file_selector_options::DialogOptions;
using file_selector_options::Mode;

// Shared by the channel handler and the open dialog's Pending, so it lives until both have let go.
struct Plugin {
  KvView* view = nullptr;  // weak
  bool busy = false;
  ~Plugin() {
    // GObject clears the view field when the view is finalized. If this object goes first, the
    // registration must go too, or GObject would later write into freed memory.
    if (view != nullptr) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
};

// All that one open dialog needs until its response. It is allocated in handle and freed in
// onResponse.
struct Pending {
  std::shared_ptr<Plugin> plugin;
  DialogOptions options;
  kvembed::MethodResult result;
  GtkFileChooserNative* dialog = nullptr;
};

// gtk_widget_get_toplevel returns the topmost ancestor even when that is no window, as for a view
// not yet placed in one; the dialog then has no parent.
GtkWindow* parentWindow(KvView* view) {
  if (view == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

GtkFileChooserNative* buildDialog(const DialogOptions& o, GtkWindow* parent) {
  const bool saving = o.mode == Mode::savePath || o.mode == Mode::saveFile;
  const char* title = o.title ? o.title->c_str() : (saving ? "保存文件" : "打开文件");
  // A null label makes GTK use its default text, as the cancel button does here.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title, parent, saving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  o.confirmButtonText ? o.confirmButtonText->c_str() : nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, o.mode == Mode::openMany);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (o.initialDirectory) gtk_file_chooser_set_current_folder(chooser, o.initialDirectory->c_str());
  if (o.suggestedName) gtk_file_chooser_set_current_name(chooser, o.suggestedName->c_str());
  for (const auto& f : o.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    for (const auto& m : f.mimeTypes) gtk_file_filter_add_mime_type(filter, m.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  return dialog;
}

// Writes the saveFile content to `path`; on failure fills `error`.
bool writeContent(const DialogOptions& o, const char* path, GError** error) {
  g_autoptr(GFile) target = g_file_new_for_path(path);
  if (o.sourcePath) {
    g_autoptr(GFile) source = g_file_new_for_path(o.sourcePath->c_str());
    return g_file_copy(source, target, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, error);
  }
  gsize length = 0;
  // The length is passed on separately because the decoded bytes may contain zeros: "AAEC" decodes
  // to the three bytes 0, 1, 2.
  g_autofree guchar* bytes = g_base64_decode(o.bytesBase64->c_str(), &length);
  return g_file_replace_contents(target, reinterpret_cast<const char*>(bytes), length, nullptr, FALSE,
                                 G_FILE_CREATE_NONE, nullptr, nullptr, error);
}

// Gives the call its one answer: null when the dialog was not accepted, a list for openMany,
// otherwise a single path.
void answer(Pending& p, gint response) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(p.dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    p.result.success(nullptr);
    return;
  }
  if (p.options.mode == Mode::openMany) {
    kvembed::json paths = kvembed::json::array();
    // The caller owns both the list and its strings; the JSON array takes copies, so everything
    // can be freed right after the loop.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = files; it != nullptr; it = it->next) paths.push_back(static_cast<const char*>(it->data));
    g_slist_free_full(files, g_free);
    p.result.success(std::move(paths));
    return;
  }
  g_autofree gchar* path = gtk_file_chooser_get_filename(chooser);
  // A chosen item without a local path has no filename; it is answered like a cancelled dialog.
  if (path == nullptr) {
    p.result.success(nullptr);
    return;
  }
  if (p.options.mode == Mode::saveFile) {
    g_autoptr(GError) error = nullptr;
    // The path is reported only once the content has been written.
    if (!writeContent(p.options, path, &error)) {
      p.result.error("write_failed", error->message);
      return;
    }
  }
  p.result.success(path);
}

// Takes back ownership of the Pending that handle released to the signal, so it is freed on every
// way out. This must run only once per dialog.
void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  // Cleared before answering, so neither a failed write nor an exception can leave the selector
  // busy.
  p->plugin->busy = false;
  // GTK calls this from C code, which an exception must not unwind through; it becomes an error
  // answer instead.
  try {
    answer(*p, response);
  } catch (const std::exception& e) {
    p->result.error(kvembed::kHandlerFailed, e.what());
  }
  // Native dialogs are not owned by GTK or by their parent window, so the reference from
  // buildDialog is dropped here.
  g_object_unref(dialog);
}

// Returns as soon as the dialog is shown; onResponse gives the answer later from the main loop.
void handle(const std::shared_ptr<Plugin>& plugin, const std::string& method, const kvembed::json& args,
            kvembed::MethodResult result) {
  auto mode = file_selector_options::modeFor(method);
  if (!mode) {
    result.notImplemented();
    return;
  }
  // Parsed before busy is looked at or set: bad arguments throw even while another dialog is open,
  // and a throw leaves the flag as it was.
  DialogOptions options = file_selector_options::parse(*mode, args);
  if (plugin->busy) {
    result.error("busy", "A file dialog is already open");
    return;
  }
  plugin->busy = true;
  // The options and the result move to the heap because they must outlast this call. From here on
  // only the response handler frees them.
  auto* pending = new Pending{plugin, std::move(options), std::move(result)};
  pending->dialog = buildDialog(pending->options, parentWindow(plugin->view));
  // Connected before the dialog is shown, so no response can be missed.
  g_signal_connect(pending->dialog, "response", G_CALLBACK(onResponse), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog));
}

}  // namespace

}  // namespace file_selector

void file_selector_plugin_register_with_registrar(KvPluginRegistrar* registrar) {
  auto plugin = std::make_shared<file_selector::Plugin>();
  plugin->view = kv_plugin_registrar_get_view(registrar);
  // Registers the address of the view field itself, so the Plugin must stay where it is;
  // make_shared keeps it at a fixed place, and its destructor undoes this.
  if (plugin->view != nullptr)
    g_object_add_weak_pointer(G_OBJECT(plugin->view), reinterpret_cast<gpointer*>(&plugin->view));
  // The handler's copy of the shared pointer keeps the Plugin alive after this function returns.
  kv_plugin_registrar_get_messenger(registrar)->setMethodHandler(
      KV_FILE_SELECTOR_CHANNEL,
      [plugin](const std::string& method, const kvembed::json& args, kvembed::MethodResult result) {
        file_selector::handle(plugin, method, args, std::move(result));
      });
}
