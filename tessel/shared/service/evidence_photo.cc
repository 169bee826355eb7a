/*
 * Turns a photo the user picks into an upright JPEG of limited width and uploads it.
 * pickAndUpload() runs the whole chain: permission, file picker, conversion on a worker thread,
 * then the request. A refused permission, a closed picker or a picker error gives an empty result,
 * whereas a file that cannot be read or decoded throws an ApiException with a text for the user.
 */
#include "shared/service/evidence_photo.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <memory>

#include "runtime/channel.h"
#include "runtime/guarded.h"
#include "runtime/off_loop.h"
#include "runtime/overlay.h"
#include "shared/client/api_client.h"
#include "shared/client/api_errors.h"
#include "shared/kit/page_context.h"
#include "shared/start/permission_helper.h"

namespace evidence_photo {

namespace {

// Lets a unique_ptr own one GObject reference, so reset() with a scaled or flattened copy drops
// the image before it.
struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, Unref>;

// The shared exit for bytes that give no usable image; GLib's own message goes to the debug log
// only.
[[noreturn]] void unreadable() { throw ApiException(0, "这张图片读不了,换一张试试"); }

// Decodes at a reduced size when the photo is far wider than needed (JPEG decodes at a
// half or a quarter for much less work). The orientation is not known yet, so the
// shorter side is kept at least `maxWidth`: either way up, the width still reaches it.
void decodeSmaller(GdkPixbufLoader* loader, int width, int height, gpointer maxWidth) {
  const int limit = GPOINTER_TO_INT(maxWidth);
  // A photo of 4000×3000 with a limit of 1000 decodes at 1333×1000: upright it is 1333 or 1000
  // wide, and toJpeg() does the rest.
  const int shorter = std::min(width, height);
  // Small photos are left alone, as this step must not enlarge.
  if (shorter <= limit) return;
  const double scale = static_cast<double>(limit) / shorter;
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                             std::max(1, static_cast<int>(height * scale + 0.5)));
}

// Gives an upright image the caller owns, or throws; it does not return null.
PixbufPtr decode(const Bytes& image, int maxWidth) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // Connected before the first write, because the loader emits this as soon as it has read the
  // size. The limit travels inside the pointer itself, so nothing needs freeing.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(guarded::callback<decodeSmaller>), GINT_TO_POINTER(std::max(1, maxWidth)));
  GError* error = nullptr;
  // Closing is part of decoding: an image that breaks off early may only be reported there.
  const bool fed = gdk_pixbuf_loader_write(loader, image.data(), image.size(), &error) &&
                   gdk_pixbuf_loader_close(loader, &error);
  if (!fed) {
    g_debug("evidence photo: %s", error ? error->message : "no image");
    g_clear_error(&error);
    // A loader should be closed before its last reference goes, also after an error; closing it a
    // second time does nothing.
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    unreadable();
  }
  GdkPixbuf* raw = gdk_pixbuf_loader_get_pixbuf(loader);
  // A camera's photo may be stored sideways with an orientation tag.
  PixbufPtr upright(raw ? gdk_pixbuf_apply_embedded_orientation(raw) : nullptr);
  // The loader only lent its pixbuf. The orientation call returned a reference of our own, so the
  // loader can go now.
  g_object_unref(loader);
  if (!upright) unreadable();
  return upright;
}

}  // namespace

// The order matters: the image is turned upright first, so that the limit applies to the width as
// seen, then scaled, and freed of transparency last.
Jpeg toJpeg(const Bytes& image, int maxWidth, int quality) {
  if (image.empty()) unreadable();
  PixbufPtr pix = decode(image, maxWidth);
  int w = gdk_pixbuf_get_width(pix.get()), h = gdk_pixbuf_get_height(pix.get());
  const int limit = std::max(1, maxWidth);
  if (w > limit) {
    // Adding half of `w` rounds to the nearest row, and 64 bits keep the product from overflowing:
    // 1333×1000 at a limit of 1000 gives 1000666 / 1333 = 750.
    const int nh = std::max(1, static_cast<int>((static_cast<int64_t>(h) * limit + w / 2) / w));
    pix.reset(gdk_pixbuf_scale_simple(pix.get(), limit, nh, GDK_INTERP_BILINEAR));
    if (!pix) unreadable();
    w = limit;
    h = nh;
  }
  if (gdk_pixbuf_get_has_alpha(pix.get())) {
    // JPEG has no transparency: what was see-through shows as white, not black.
    pix.reset(gdk_pixbuf_composite_color_simple(pix.get(), w, h, GDK_INTERP_NEAREST, 255, 8, 0xffffff, 0xffffff));
    if (!pix) unreadable();
  }
  // gdk-pixbuf takes its save options as text, in pairs ended by a null pointer.
  const std::string q = std::to_string(std::clamp(quality, 1, 100));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pix.get(), &buffer, &size, "jpeg", &error, "quality", q.c_str(), nullptr)) {
    g_debug("evidence photo: %s", error ? error->message : "encode failed");
    g_clear_error(&error);
    unreadable();
  }
  Jpeg out;
  // Copied out because the buffer belongs to GLib and is freed below.
  out.bytes.assign(reinterpret_cast<const std::uint8_t*>(buffer), reinterpret_cast<const std::uint8_t*>(buffer) + size);
  out.width = w;
  out.height = h;
  g_free(buffer);
  return out;
}

// Swaps the last extension only: "a.b.png" gives "a.b.jpg". A name with nothing before its dot,
// such as ".png", becomes "photo.jpg", as does an empty path, whose base name is ".".
std::string jpegName(const std::string& pickedPath) {
  gchar* base = g_path_get_basename(pickedPath.c_str());
  std::string name = base;
  g_free(base);
  const auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  if (stem.empty() || stem == "." || stem == "/") stem = "photo";
  return stem + ".jpg";
}

// The extra braces make `filters` an array holding one object; without them the pairs would form
// the object itself.
nlohmann::json openFileArgs() {
  return {{"title", "选择图片"},
          {"filters",
           {{{"name", "图片"},
             {"patterns", {"*.jpg", "*.jpeg", "*.png", "*.webp", "*.gif", "*.bmp", "*.heic"}},
             {"mimeTypes", {"image/*"}}}}}};
}

// Asks for permission first and does not open the picker on a refusal. Errors of the picker go to
// the caller, and pickImage() turns them into an empty result.
Task<std::optional<std::string>> pickFile(PageContext ctx, nlohmann::json args, std::optional<std::string> reason) {
  Task<bool> asked = PermissionRationale::ensure(ctx.overlay(), AppPermissionKind::photos, std::move(reason));
  if (!co_await asked) co_return std::nullopt;
  const channel::MethodChannel files(kFileSelectorChannel);
  Task<nlohmann::json> open = files.invoke("openFile", std::move(args));
  const nlohmann::json picked = co_await open;
  // Anything but a non-empty text counts as nothing chosen.
  if (!picked.is_string() || picked.get<std::string>().empty()) co_return std::nullopt;
  co_return picked.get<std::string>();
}

Task<std::optional<std::string>> pickImage(PageContext ctx, std::optional<std::string> reason) {
  try {
    Task<std::optional<std::string>> picking = pickFile(std::move(ctx), openFileArgs(), std::move(reason));
    // Awaited inside the try block, since an error of the picker surfaces at the wait and would
    // otherwise pass the handler by.
    co_return co_await picking;
  } catch (const channel::PlatformError& e) {
    // No picker (or one already open): nothing is picked.
    g_debug("evidence photo: picker: %s %s", e.code.c_str(), e.message.c_str());
  }
  co_return std::nullopt;
}

namespace {

// Runs on a worker thread: touches nothing of the main loop's.
Jpeg readAndConvert(const std::string& path, int maxWidth, int quality) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    g_debug("evidence photo: %s", error ? error->message : "read failed");
    g_clear_error(&error);
    throw ApiException(0, "读取图片失败");
  }
  Bytes raw(reinterpret_cast<const std::uint8_t*>(contents), reinterpret_cast<const std::uint8_t*>(contents) + length);
  // The copy in `raw` is complete, so GLib's buffer goes before the decoding needs memory of its
  // own.
  g_free(contents);
  return toJpeg(raw, maxWidth, quality);
}

}  // namespace

Task<Jpeg> readJpeg(std::string path, int maxWidth, int quality) {
  // A large photo takes a fifth of a second to decode and encode: frames go on meanwhile.
  Task<Jpeg> converting =
      off_loop::run([path = std::move(path), maxWidth, quality] { return readAndConvert(path, maxWidth, quality); });
  co_return co_await converting;
}

Task<std::string> uploadFile(ApiClient& client, std::string path, std::string purpose, int maxWidth, int quality) {
  // Taken before the next line moves `path` away.
  std::string name = jpegName(path);
  Task<Jpeg> reading = readJpeg(std::move(path), maxWidth, quality);
  Jpeg jpeg = co_await reading;
  Task<std::string> sent = client.uploadImage(std::move(jpeg.bytes), std::move(name), std::move(purpose));
  co_return co_await sent;
}

// Gives the upload's result, or nothing when no file was picked. The client is held by reference
// and must last until the upload ends.
Task<std::optional<std::string>> pickAndUpload(PageContext ctx, ApiClient& client, std::string purpose,
                                               int maxWidth, int quality, std::function<void()> onUploading,
                                               std::optional<std::string> reason) {
  Task<std::optional<std::string>> picking = pickImage(ctx, std::move(reason));
  std::optional<std::string> path = co_await picking;
  if (!path) co_return std::nullopt;
  // Called only once a file is chosen and before it is read, so a progress sign covers the
  // conversion too and does not appear for a cancelled pick.
  if (onUploading) onUploading();
  Task<std::string> upload = uploadFile(client, std::move(*path), std::move(purpose), maxWidth, quality);
  co_return co_await upload;
}

std::string photoUrl(const ApiClient& client, const std::string& url) { return client.resolveUrl(url); }

}  // namespace evidence_photo
