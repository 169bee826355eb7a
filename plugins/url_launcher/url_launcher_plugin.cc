// Channel "corvane/url_launcher".
//   launch    {"url": string} -> true once the default handler was started.
//             Errors: "bad_arguments" (no url), "invalid_url", "no_handler"
//             (nothing here opens it), "launch_failed" (with the system's message).
//   canLaunch {"url": string} -> bool: a handler is registered for the URL's scheme
//             (for file: URLs, for the file's content type).
// Which URLs may leave the app is the caller's decision; this only opens them.
#include "url_launcher/url_launcher_plugin.h"

#include <kvembed/args.h>
#include <kvembed/channel.h>

#include <memory>

namespace url_launcher {

namespace {

// The URL argument, checked to be an absolute URI with a scheme.
std::string urlArgument(const kvembed::json& args) {
  std::string url = kvembed::args::requiredString(args, "url");
  if (url.empty()) throw kvembed::ArgumentError("'url' is empty");
  return url;
}

bool isAbsoluteUri(const std::string& url) {
  return g_uri_peek_scheme(url.c_str()) != nullptr && g_uri_is_valid(url.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr);
}

GAppInfo* handlerFor(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());  // interned, lower case
  if (scheme == nullptr) return nullptr;
  if (g_strcmp0(scheme, "file") != 0) return g_app_info_get_default_for_uri_scheme(scheme);
  g_autoptr(GFile) file = g_file_new_for_uri(url.c_str());
  g_autoptr(GFileInfo) info =
      g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_autofree gchar* type = nullptr;
  if (info != nullptr && g_file_info_get_content_type(info) != nullptr) {
    type = g_strdup(g_file_info_get_content_type(info));
  } else {
    g_autofree gchar* name = g_file_get_basename(file);
    type = g_content_type_guess(name, nullptr, 0, nullptr);
  }
  return g_app_info_get_default_for_type(type, FALSE);
}

bool canLaunch(const std::string& url) {
  g_autoptr(GAppInfo) app = handlerFor(url);
  return app != nullptr;
}

void launch(const std::string& url, kvembed::MethodResult result) {
  if (!canLaunch(url)) {
    result.error("no_handler", "No application is set to open " + url);
    return;
  }
  g_autoptr(GdkAppLaunchContext) context =
      gdk_display_get_default() != nullptr ? gdk_display_get_app_launch_context(gdk_display_get_default()) : nullptr;
  auto* pending = new kvembed::MethodResult(std::move(result));
  g_app_info_launch_default_for_uri_async(
      url.c_str(), context != nullptr ? G_APP_LAUNCH_CONTEXT(context) : nullptr, nullptr,
      [](GObject*, GAsyncResult* res, gpointer data) {
        std::unique_ptr<kvembed::MethodResult> result(static_cast<kvembed::MethodResult*>(data));
        g_autoptr(GError) error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(res, &error))
          result->success(true);
        else
          result->error("launch_failed", error->message);
      },
      pending);
}

void handle(const std::string& method, const kvembed::json& args, kvembed::MethodResult result) {
  if (method != "launch" && method != "canLaunch") {
    result.notImplemented();
    return;
  }
  const std::string url = urlArgument(args);
  if (!isAbsoluteUri(url)) {
    result.error("invalid_url", "Not an absolute URL: " + url);
    return;
  }
  if (method == "canLaunch")
    result.success(canLaunch(url));
  else
    launch(url, std::move(result));
}

}  // namespace

}  // namespace url_launcher

void url_launcher_plugin_register_with_registrar(KvPluginRegistrar* registrar) {
  kv_plugin_registrar_get_messenger(registrar)->setMethodHandler(KV_URL_LAUNCHER_CHANNEL, url_launcher::handle);
}
