// The file selector's method arguments, read and checked before any dialog opens.
#pragma once

#include <kvembed/args.h>

#include <optional>
#include <string>
#include <vector>

namespace file_selector_options {

enum class Mode { openOne, openMany, savePath, saveFile };

struct Filter {
  std::string name;
  std::vector<std::string> patterns;   // "*.png"
  std::vector<std::string> mimeTypes;  // "image/png"
};

struct DialogOptions {
  Mode mode = Mode::openOne;
  std::optional<std::string> title;
  std::optional<std::string> confirmButtonText;
  std::optional<std::string> initialDirectory;  // absolute
  std::optional<std::string> suggestedName;     // a bare file name (save only)
  std::vector<Filter> filters;
  // saveFile: what to write to the chosen path, exactly one of these.
  std::optional<std::string> sourcePath;  // absolute; copied
  std::optional<std::string> bytesBase64;
};

// The mode for a method name, or nothing for an unknown method.
std::optional<Mode> modeFor(const std::string& method);

// Throws kvembed::ArgumentError naming the bad key.
DialogOptions parse(Mode mode, const nlohmann::json& args);

}  // namespace file_selector_options
