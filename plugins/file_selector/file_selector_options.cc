/*
 * Turns a method name and its JSON arguments into a checked DialogOptions value. modeFor picks the
 * mode, and parse then reads the keys that this mode uses, throwing ArgumentError at the first one
 * that is wrong. No state is kept between calls.
 */
#include "file_selector/file_selector_options.h"

#include <glib.h>

namespace file_selector_options {

using kvembed::ArgumentError;
namespace args = kvembed::args;

std::optional<Mode> modeFor(const std::string& method) {
  if (method == "openFile") return Mode::openOne;
  if (method == "openFiles") return Mode::openMany;
  if (method == "getSavePath") return Mode::savePath;
  if (method == "saveFile") return Mode::saveFile;
  return std::nullopt;
}

namespace {

// An absent key gives nullopt; only a path that is present has to be absolute.
std::optional<std::string> absolutePath(const nlohmann::json& a, const char* key) {
  auto path = args::optionalString(a, key);
  if (path && !g_path_is_absolute(path->c_str())) throw ArgumentError(std::string("'") + key + "' must be an absolute path");
  return path;
}

std::vector<Filter> parseFilters(const nlohmann::json& a) {
  std::vector<Filter> out;
  // A missing or null list means no filters. The contains test must come first, because indexing a
  // const JSON object with a missing key is undefined.
  if (!a.is_object() || !a.contains("filters") || a["filters"].is_null()) return out;
  const auto& list = a["filters"];
  if (!list.is_array()) throw ArgumentError("'filters' must be a list");
  for (const auto& item : list) {
    if (!item.is_object()) throw ArgumentError("each filter must be an object");
    Filter f;
    f.name = args::requiredString(item, "name");
    f.patterns = args::stringList(item, "patterns");
    f.mimeTypes = args::stringList(item, "mimeTypes");
    if (f.name.empty()) throw ArgumentError("a filter's 'name' is empty");
    if (f.patterns.empty() && f.mimeTypes.empty())
      throw ArgumentError("filter '" + f.name + "' has neither patterns nor mimeTypes");
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

DialogOptions parse(Mode mode, const nlohmann::json& a) {
  DialogOptions o;
  o.mode = mode;
  o.title = args::optionalString(a, "title");
  o.confirmButtonText = args::optionalString(a, "confirmButtonText");
  o.initialDirectory = absolutePath(a, "initialDirectory");
  o.filters = parseFilters(a);
  // Keys that the mode does not use are not read, so a suggestedName sent with openFile is
  // ignored, not refused.
  const bool saving = mode == Mode::savePath || mode == Mode::saveFile;
  if (saving) {
    o.suggestedName = args::optionalString(a, "suggestedName");
    // A name, not a path: it must not lead the dialog somewhere else.
    if (o.suggestedName && (o.suggestedName->empty() || o.suggestedName->find('/') != std::string::npos ||
                            *o.suggestedName == "." || *o.suggestedName == ".."))
      throw ArgumentError("'suggestedName' must be a plain file name");
  }
  if (mode == Mode::saveFile) {
    o.sourcePath = absolutePath(a, "sourcePath");
    o.bytesBase64 = args::optionalString(a, "bytesBase64");
    // Equal flags mean both or neither were given. writeContent relies on this: without a
    // sourcePath it dereferences bytesBase64 unchecked.
    if (o.sourcePath.has_value() == o.bytesBase64.has_value())
      throw ArgumentError("saveFile needs exactly one of 'sourcePath' and 'bytesBase64'");
  }
  return o;
}

}  // namespace file_selector_options
