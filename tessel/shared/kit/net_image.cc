#include "shared/kit/net_image.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <list>
#include <map>
#include <vector>

namespace net_image {
namespace {

constexpr size_t kMemoryEntries = 256;

struct Cache {
  std::list<std::pair<std::string, KvPixbuf>> lru;  // most recent first
  std::map<std::string, decltype(lru)::iterator> index;
  std::map<std::string, std::vector<Completer<KvPixbuf>>> inFlight;
  SoupSession* session = nullptr;
  int downloads = 0;
};

Cache& cache() {
  static Cache c;
  return c;
}

void remember(const std::string& key, const KvPixbuf& pb) {
  auto& c = cache();
  if (auto it = c.index.find(key); it != c.index.end()) c.lru.erase(it->second);
  c.lru.emplace_front(key, pb);
  c.index[key] = c.lru.begin();
  while (c.lru.size() > kMemoryEntries) {
    c.index.erase(c.lru.back().first);
    c.lru.pop_back();
  }
}

std::string diskPath(const std::string& key) {
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  std::string p = cacheDir() + "/" + sum;
  g_free(sum);
  return p;
}

KvPixbuf readDisk(const std::string& key) {
  const std::string path = diskPath(key);
  gchar* data = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &data, &len, nullptr)) return nullptr;
  KvPixbuf pb = decode(data, len);
  g_free(data);
  if (!pb) g_unlink(path.c_str());  // a damaged entry is fetched again
  return pb;
}

void writeDisk(const std::string& key, GBytes* bytes) {
  if (g_mkdir_with_parents(cacheDir().c_str(), 0700) != 0) return;
  gsize len = 0;
  const void* data = g_bytes_get_data(bytes, &len);
  g_file_set_contents_full(diskPath(key).c_str(), static_cast<const gchar*>(data), gssize(len),
                           G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

SoupSession* session() {
  auto& c = cache();
  if (c.session == nullptr) c.session = soup_session_new_with_options("timeout", 30, "max-conns-per-host", 6, nullptr);
  return c.session;
}

void settle(const std::string& key, const KvPixbuf& pb) {
  auto& c = cache();
  auto waiters = std::move(c.inFlight[key]);
  c.inFlight.erase(key);
  for (auto& w : waiters) w.complete(pb);
}

bool fetchable(const std::string& url) {
  return g_str_has_prefix(url.c_str(), "http://") || g_str_has_prefix(url.c_str(), "https://");
}

void startDownload(const ImageSource& src) {
  SoupMessage* msg = soup_message_new("GET", src.url.c_str());
  if (msg == nullptr) {
    settle(src.cacheKey, nullptr);
    return;
  }
  ++cache().downloads;
  // Anything but a 2xx reply is no picture: check the status before decoding.
  g_signal_connect(msg, "got-headers", G_CALLBACK(+[](SoupMessage* m, gpointer) {
                     const guint st = soup_message_get_status(m);
                     if (st < 200 || st >= 300) g_object_set_data(G_OBJECT(m), "kv-bad", GINT_TO_POINTER(1));
                   }),
                   nullptr);
  struct Ctx {
    std::string key;
    SoupMessage* msg;
  };
  soup_session_send_and_read_async(
      session(), msg, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* s, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Ctx> ctx(static_cast<Ctx*>(data));
        GError* err = nullptr;
        GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(s), res, &err);
        const bool bad = g_object_get_data(G_OBJECT(ctx->msg), "kv-bad") != nullptr;
        g_object_unref(ctx->msg);
        KvPixbuf pb;
        if (bytes != nullptr && !bad) {
          gsize len = 0;
          const void* p = g_bytes_get_data(bytes, &len);
          pb = decode(p, len);
          if (pb) writeDisk(ctx->key, bytes);
        }
        if (bytes != nullptr) g_bytes_unref(bytes);
        g_clear_error(&err);
        if (pb) remember(ctx->key, pb);
        settle(ctx->key, pb);
      },
      new Ctx{src.cacheKey, msg});
}

}  // namespace

ImageSource kvNetImage(const std::string& url) { return {url, url, 1}; }
ImageSource kvNetImageKeyed(const std::string& url, const std::string& cacheKey) { return {url, cacheKey, 1}; }

std::string cacheDir() {
  gchar* p = g_build_filename(g_get_user_cache_dir(), "corvane", "images", nullptr);
  std::string out = p;
  g_free(p);
  return out;
}

KvPixbuf decode(const void* data, size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* err = nullptr;
  const bool wrote = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, &err);
  g_clear_error(&err);
  const bool closed = gdk_pixbuf_loader_close(loader, &err);
  g_clear_error(&err);
  KvPixbuf out;
  if (wrote && closed) {
    if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader)) out = KvPixbuf(GDK_PIXBUF(g_object_ref(pb)), g_object_unref);
  }
  g_object_unref(loader);
  return out;
}

KvPixbuf peek(const std::string& key) {
  auto& c = cache();
  auto it = c.index.find(key);
  if (it == c.index.end()) return nullptr;
  KvPixbuf pb = it->second->second;
  c.lru.splice(c.lru.begin(), c.lru, it->second);
  return pb;
}

Task<KvPixbuf> load(const ImageSource& src) {
  const std::string key = src.cacheKey.empty() ? src.url : src.cacheKey;
  if (KvPixbuf pb = peek(key)) co_return pb;
  if (KvPixbuf pb = readDisk(key)) {
    remember(key, pb);
    co_return pb;
  }
  if (!fetchable(src.url)) co_return nullptr;
  Completer<KvPixbuf> done;
  auto& waiters = cache().inFlight[key];
  const bool first = waiters.empty();
  waiters.push_back(done);
  if (first) startDownload({src.url, key, src.scale});
  co_return co_await done;
}

void clearMemory() {
  cache().lru.clear();
  cache().index.clear();
}

int downloadsStarted() { return cache().downloads; }

}  // namespace net_image
