// The app's private temporary folder, $XDG_CACHE_HOME/corvane/tmp: made 0700, and used
// only when it is a real folder of this user (never a link someone else planted).
// Files in it are created exclusively under unguessable names.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace temp_folder {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder, made when missing; throws Error when it is not ours, is a link or cannot
// be made private.
std::string path();

// A folder below it, one segment per level (each a plain name, never "." or ".."), made
// 0700 where missing; throws Error when a level is a link, not a folder or not ours.
std::string subfolder(const std::vector<std::string>& segments);

// Creates a new empty file (0600) named prefix + time + random part + "." + ext and
// returns its path; throws Error when it cannot. An existing file is never reused.
std::string createFile(const std::string& prefix, const std::string& ext);

// Removes a file of the folder; paths elsewhere are left alone. False when nothing was removed.
bool remove(const std::string& filePath);

// The whole of a file (a finished recording, a picked picture); none when it cannot be read.
std::optional<std::vector<uint8_t>> readFile(const std::string& filePath);

// Tests only: the folder under another root instead of the user's cache folder ("" for it).
void setRootForTests(const std::string& root);

}  // namespace temp_folder
