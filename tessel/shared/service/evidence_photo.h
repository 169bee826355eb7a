// Evidence photos of the order forms (after-sale, food safety, review): one gallery
// image picked through the file-selection plugin, scaled down and re-encoded as JPEG,
// uploaded under the form's purpose; the form keeps only the returned address.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runtime/task.h"

class ApiClient;
class PageContext;

namespace evidence_photo {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kMaxWidth = 1280;
inline constexpr int kQuality = 85;
// The plugin's channel; its openFile answers a path or null.
inline constexpr const char* kFileSelectorChannel = "corvane/file_selector";

struct Jpeg {
  Bytes bytes;
  int width = 0, height = 0;
};

// Decodes any image GdkPixbuf reads, turns it upright by its EXIF orientation, scales it
// to at most `maxWidth` px wide (never up), flattens transparency onto white and encodes
// JPEG at `quality` (1–100). Throws ApiException (status 0) for bytes that are no image.
Jpeg toJpeg(const Bytes& image, int maxWidth = kMaxWidth, int quality = kQuality);

// "photo.png" → "photo.jpg"; a name without a usable stem becomes "photo.jpg".
std::string jpegName(const std::string& pickedPath);

// The open dialog's arguments: a title and one image filter.
nlohmann::json openFileArgs();

// Asks the photos rationale over the context's overlay, then lets the user pick one image; the path, or none when
// refused, cancelled, or the picker is unavailable.
// `reason` replaces the rationale's default text.
Task<std::optional<std::string>> pickImage(PageContext ctx, std::optional<std::string> reason = std::nullopt);
// The same with the dialog's arguments given (openFileArgs for one image), and a picker
// that fails (none, or one already open) passed on as channel::PlatformError.
Task<std::optional<std::string>> pickFile(PageContext ctx, nlohmann::json args,
                                          std::optional<std::string> reason = std::nullopt);

// Reads the file at `path` and converts it as toJpeg does. Throws ApiException (status 0)
// for a file that cannot be read or is no image.
Task<Jpeg> readJpeg(std::string path, int maxWidth = kMaxWidth, int quality = kQuality);

// Reads, converts and uploads the file at `path` under `purpose`: the stored address.
// Throws ApiException: the upload's own, or status 0 for a file that cannot be read.
Task<std::string> uploadFile(ApiClient& client, std::string path, std::string purpose, int maxWidth = kMaxWidth,
                             int quality = kQuality);

// Picks and uploads one photo: none when nothing was picked. `onUploading` runs once a
// file was picked, before it is read (the form shows its uploading mark from then on).
Task<std::optional<std::string>> pickAndUpload(PageContext ctx, ApiClient& client, std::string purpose,
                                               int maxWidth = kMaxWidth, int quality = kQuality,
                                               std::function<void()> onUploading = nullptr,
                                               std::optional<std::string> reason = std::nullopt);

// Where a photo address is loaded from: a "/" path on the API origin, else unchanged.
std::string photoUrl(const ApiClient& client, const std::string& url);

}  // namespace evidence_photo
