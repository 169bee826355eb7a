// The app's one way to load a remote picture: a shared cache in memory and on
// disk (the private cache folder), keyed by URL or by a caller's key. Concurrent
// requests for one key share one disk read or download; broken data gives no
// picture (the caller shows its placeholder), never a crash.
//
// Both caches are bounded: memory by decoded bytes, least recently used out first;
// the disk folder by file bytes, trimmed after writes, least recently used first.
// Files are read and pictures decoded off the main loop.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/task.h"

using KvPixbuf = std::shared_ptr<GdkPixbuf>;

namespace net_image {

struct ImageSource {
  std::string url;
  std::string cacheKey;
  double scale = 1;
};

ImageSource kvNetImage(const std::string& url);
ImageSource kvNetImageKeyed(const std::string& url, const std::string& cacheKey);

// Memory, then disk, then the network (http and https only). Null when it cannot be had.
// A disk hit always completes later on the main loop, never inside the call.
Task<KvPixbuf> load(ImageSource src);
// The decoded picture when it is in memory now.
KvPixbuf peek(const std::string& cacheKey);
// Decodes bytes on the calling thread; null for anything that is not a picture.
KvPixbuf decode(const void* data, size_t size);

struct Bounds {
  // A feed of photos decodes to gigabytes; keep a few screens' worth.
  size_t memoryBytes = size_t(64) << 20;
  uint64_t diskBytes = uint64_t(200) << 20;
};
Bounds bounds();
// Trims memory to the new bound at once; the disk at its next trim.
void setBounds(const Bounds& b);
// Decoded bytes (rowstride × height) held in memory now.
size_t memoryBytes();

// The disk folder: $XDG_CACHE_HOME/corvane/images.
std::string cacheDir();
// Another folder for the disk cache (tests); empty restores the default.
void useCacheDir(const std::string& dir);
// When the disk folder holds more than its bound, deletes the least recently used
// files until three quarters of it are left, off the main loop; resolves with the
// bytes left. Runs by itself after writes that pass the bound; one trim at a time.
Task<uint64_t> trimDisk();

void clearMemory();
// Network fetches started since the start (tests).
int downloadsStarted();

}  // namespace net_image
