/*
 * Sends the picture as base64 text in one saveFile call on the file-selection channel and turns
 * the path that comes back into the line to show.
 */
#include "app/profile/share_image_save_io.h"

#include <glib.h>

#include "runtime/channel.h"
#include "shared/service/evidence_photo.h"

namespace share_image_save_io {

Task<std::optional<std::string>> saveShareImage(std::string png, std::string baseName) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  channel::json args = {{"suggestedName", baseName + ".png"},
                        {"filters", channel::json::array({{{"name", "PNG 图片"}, {"patterns", {"*.png"}}}})},
                        {"bytesBase64", encoded}};
  g_free(encoded);
  const channel::MethodChannel files(evidence_photo::kFileSelectorChannel);
  Task<channel::json> dialog = files.invoke("saveFile", std::move(args));
  const channel::json path = co_await dialog;
  // Null or any other reply that is not a string counts as a cancelled dialog, so the caller gets
  // none and not an error.
  if (!path.is_string()) co_return std::nullopt;
  co_return "已保存到 " + path.get<std::string>();
}

}  // namespace share_image_save_io
