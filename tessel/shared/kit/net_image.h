// The app's one way to load a remote picture: a shared cache in memory and on
// disk (the private cache folder), keyed by URL or by a caller's key. Concurrent
// requests for one key share one download; broken data gives no picture (the
// caller shows its placeholder), never a crash.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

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
Task<KvPixbuf> load(const ImageSource& src);
// The decoded picture when it is in memory now.
KvPixbuf peek(const std::string& cacheKey);
// Decodes bytes; null for anything that is not a picture.
KvPixbuf decode(const void* data, size_t size);

// The disk folder: $XDG_CACHE_HOME/corvane/images.
std::string cacheDir();
void clearMemory();
// Network fetches started since the start (tests).
int downloadsStarted();

}  // namespace net_image
