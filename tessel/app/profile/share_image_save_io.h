// Saving a share card's picture on this desktop: the save dialog of the file-selection
// plugin, the bytes written where the user chose.
#pragma once

#include <optional>
#include <string>

#include "runtime/task.h"

namespace share_image_save_io {

// "已保存到 <path>", or none when the dialog was cancelled. A write failure throws (the
// plugin's error) and reaches the caller.
Task<std::optional<std::string>> saveShareImage(std::string png, std::string baseName);

}  // namespace share_image_save_io
