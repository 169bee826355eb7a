/*
 * Looks for a picture in memory, then on disk, then on the network, with its bookkeeping in one
 * Cache that has no lock and so belongs to a single thread. load() answers from memory or joins
 * the key's waiters, and the first waiter starts fetch(), whose settle() stores the picture and
 * wakes them. Blocking file work goes through off_loop::run in closures that hold their own copies
 * and leave the Cache alone. Finished writes feed a size estimate through stored(), which asks for
 * a trim when the estimate is unknown or over the bound.
 */
#include "shared/kit/net_image.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "runtime/off_loop.h"

namespace net_image {
namespace {

template <typename T>
std::shared_ptr<T> owned(T* p) {
  // Takes over the caller's reference; null gives an empty pointer, so results can be tested
  // directly.
  return p ? std::shared_ptr<T>(p, [](T* o) { g_object_unref(o); }) : nullptr;
}

using Result = std::shared_ptr<GAsyncResult>;

// A GIO callback that hands its result to the coroutine awaiting `done`.
struct Resume {
  Completer<Result> done;
  // callback() frees this heap copy, so call data() once for each operation started: an unused
  // copy leaks, and a shared one would be freed twice.
  gpointer data() const { return new Completer<Result>(done); }
  static void callback(GObject*, GAsyncResult* res, gpointer data) {
    std::unique_ptr<Completer<Result>> c(static_cast<Completer<Result>*>(data));
    // The result is only borrowed during the callback; the added reference keeps it alive until
    // the coroutine calls its finish function.
    c->complete(owned(G_ASYNC_RESULT(g_object_ref(res))));
  }
};

size_t decodedBytes(const KvPixbuf& pb) {
  return size_t(gdk_pixbuf_get_rowstride(pb.get())) * size_t(gdk_pixbuf_get_height(pb.get()));
}

struct Cache {
  struct Entry {
    std::string key;
    KvPixbuf pixbuf;
    size_t bytes;
  };
  std::list<Entry> lru;  // most recent first
  // Points into `lru`, whose iterators stay valid while other entries move or go. `lru`, `index`
  // and `bytes` must change together.
  std::map<std::string, std::list<Entry>::iterator> index;
  size_t bytes = 0;
  Bounds bounds;
  // A key is here while its fetch runs; the later requests for it only add a waiter.
  std::map<std::string, std::vector<Completer<KvPixbuf>>> inFlight;
  SoupSession* session = nullptr;
  int downloads = 0;

  std::string dir;  // empty: the default folder
  // Bytes in the folder as last counted plus what was written since; unknown until
  // the first trim has counted them.
  std::optional<uint64_t> diskEstimate;
  uint64_t writtenSinceCount = 0;
  bool trimming = false;
  bool trimAgain = false;
  std::vector<Completer<uint64_t>> trimWaiters;
};

Cache& cache() {
  static Cache c;
  return c;
}

void forgetMemory(const std::string& key) {
  auto& c = cache();
  auto it = c.index.find(key);
  if (it == c.index.end()) return;
  c.bytes -= it->second->bytes;
  // `key` may live inside the entry erased here, as it does when trimMemory() calls, so it must
  // not be read from this line on.
  c.lru.erase(it->second);
  c.index.erase(it);
}

void trimMemory() {
  auto& c = cache();
  while (c.bytes > c.bounds.memoryBytes && !c.lru.empty()) forgetMemory(c.lru.back().key);
}

void remember(const std::string& key, const KvPixbuf& pb) {
  auto& c = cache();
  // The old entry goes first, so a replaced picture is not counted twice. It is gone even when the
  // new one turns out too large to keep.
  forgetMemory(key);
  const size_t bytes = decodedBytes(pb);
  // One picture over the whole bound would only push everything else out and go next.
  if (bytes > c.bounds.memoryBytes) return;
  c.lru.push_front({key, pb, bytes});
  c.index[key] = c.lru.begin();
  c.bytes += bytes;
  trimMemory();
}

std::string diskPath(const std::string& key) {
  // Keys can hold slashes and be of any length; the hash gives a fixed-length name that fits in
  // one folder.
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  std::string p = cacheDir() + "/" + sum;
  g_free(sum);
  return p;
}

// Deletes files of `dir`, least recently used (modified) first, until at most `target`
// bytes are left, when it holds more than `cap`. Returns the bytes left.
uint64_t trimFolder(const std::string& dir, uint64_t cap, uint64_t target) {
  struct File {
    int64_t usedUs;
    std::string name;
    uint64_t size;
  };
  std::vector<File> files;
  uint64_t total = 0;
  auto folder = owned(g_file_new_for_path(dir.c_str()));
  auto listing = owned(g_file_enumerate_children(
      folder.get(), G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
      "," G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC,
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  if (!listing) return 0;
  while (auto info = owned(g_file_enumerator_next_file(listing.get(), nullptr, nullptr))) {
    // Subfolders and symbolic links are neither counted nor deleted.
    if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) continue;
    GDateTime* modified = g_file_info_get_modification_date_time(info.get());
    // Microseconds keep the order of files used within the same second. A file without a date gets
    // 0 and is deleted first.
    const int64_t us = modified ? g_date_time_to_unix(modified) * G_USEC_PER_SEC + g_date_time_get_microsecond(modified) : 0;
    if (modified) g_date_time_unref(modified);
    const auto size = uint64_t(g_file_info_get_size(info.get()));
    files.push_back({us, g_file_info_get_name(info.get()), size});
    total += size;
  }
  if (total <= cap) return total;
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return std::tie(a.usedUs, a.name) < std::tie(b.usedUs, b.name); });
  for (const File& f : files) {
    if (total <= target) break;
    const std::string path = dir + "/" + f.name;
    // A file that is already gone counts as freed. After any other failure its size stays in the
    // total and the loop goes on to the next file.
    if (g_unlink(path.c_str()) == 0 || errno == ENOENT) total -= f.size;
  }
  return total;
}

// Repeats while requests came in during the last pass. A pass answers only the waiters queued
// before it began; later ones set trimAgain and get the next pass, so their answer comes from a
// count made after they asked.
Task<void> trimLoop() {
  auto& c = cache();
  c.trimming = true;
  do {
    c.trimAgain = false;
    auto waiters = std::move(c.trimWaiters);
    c.trimWaiters.clear();
    // Kept as a copy because useCacheDir() may switch folders during the await; a count of the old
    // folder must not become the new one's estimate.
    const std::string dir = cacheDir();
    // Read anew for each pass, so a changed bound takes effect here. With the default 200 MiB, a
    // trim deletes down to 150 MiB.
    const uint64_t cap = c.bounds.diskBytes;
    // Down to three quarters, so a full folder is not counted again after every write.
    const uint64_t target = cap - cap / 4;
    // Reset before the count starts, so that writes finishing during it can be added to its
    // result.
    c.writtenSinceCount = 0;
    std::function<uint64_t()> work = [dir, cap, target] { return trimFolder(dir, cap, target); };
    Task<uint64_t> trimmed = off_loop::run(std::move(work));
    const uint64_t left = co_await trimmed;
    // Writes that finished during the count may be in it already: counting them twice
    // only brings the next trim nearer.
    if (dir == cacheDir()) c.diskEstimate = left + c.writtenSinceCount;
    for (auto& w : waiters) w.complete(left);
  } while (c.trimAgain);
  c.trimming = false;
}

void stored(uint64_t bytes) {
  auto& c = cache();
  if (bytes == 0) return;
  c.writtenSinceCount += bytes;
  if (c.diskEstimate) *c.diskEstimate += bytes;
  // With no estimate yet, the first successful write starts a trim, which does the counting even
  // if nothing has to be deleted.
  if (!c.diskEstimate || *c.diskEstimate > c.bounds.diskBytes) detach(trimDisk());
}

Task<void> writeDisk(std::string key, std::shared_ptr<GBytes> bytes) {
  // Both paths are worked out before the work leaves the loop, because cacheDir() reads the Cache.
  const std::string dir = cacheDir();
  const std::string path = diskPath(key);
  std::function<uint64_t()> work = [dir, path, bytes]() -> uint64_t {
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return 0;
    gsize len = 0;
    const void* data = g_bytes_get_data(bytes.get(), &len);
    // The consistent mode replaces the file as a whole, so a reader finds the old content or the
    // new, not half a picture.
    const bool ok = g_file_set_contents_full(path.c_str(), static_cast<const gchar*>(data), gssize(len),
                                             G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
    return ok ? len : 0;
  };
  Task<uint64_t> writing = off_loop::run(std::move(work));
  const uint64_t written = co_await writing;
  stored(written);
}

// Decodes in GdkPixbuf's worker thread; null for anything that is not a picture.
Task<KvPixbuf> decodeStream(std::shared_ptr<GInputStream> in) {
  Resume decoded;
  gdk_pixbuf_new_from_stream_async(in.get(), nullptr, Resume::callback, decoded.data());
  const Result res = co_await decoded.done;
  GdkPixbuf* pb = gdk_pixbuf_new_from_stream_finish(res.get(), nullptr);
  co_return pb ? KvPixbuf(pb, g_object_unref) : nullptr;
}

Task<KvPixbuf> readDisk(std::string path) {
  auto file = owned(g_file_new_for_path(path.c_str()));
  Resume opened;
  g_file_read_async(file.get(), G_PRIORITY_DEFAULT, nullptr, Resume::callback, opened.data());
  const Result res = co_await opened.done;
  auto in = owned(G_INPUT_STREAM(g_file_read_finish(file.get(), res.get(), nullptr)));
  // A missing file is the ordinary miss and leads on to the network.
  if (!in) co_return nullptr;
  KvPixbuf pb = co_await decodeStream(in);
  if (pb) {
    // Marks it used, so the trim keeps what is still looked at.
    std::function<uint64_t()> touch = [path] { return uint64_t(g_utime(path.c_str(), nullptr) == 0); };
    // Detached, so the picture does not wait for the time stamp that trimFolder() sorts by.
    detach(off_loop::run(std::move(touch)));
  } else {
    // A damaged entry goes before its fresh copy is written.
    std::function<uint64_t()> drop = [path] { return uint64_t(g_unlink(path.c_str()) == 0); };
    Task<uint64_t> dropping = off_loop::run(std::move(drop));
    co_await dropping;
  }
  co_return pb;
}

SoupSession* session() {
  auto& c = cache();
  if (c.session == nullptr) c.session = soup_session_new_with_options("timeout", 30, "max-conns-per-host", 6, nullptr);
  return c.session;
}

bool fetchable(const std::string& url) {
  return g_str_has_prefix(url.c_str(), "http://") || g_str_has_prefix(url.c_str(), "https://");
}

// The body of a 2xx reply; null for anything else.
Task<std::shared_ptr<GBytes>> download(std::string url) {
  auto msg = owned(soup_message_new("GET", url.c_str()));
  // An address that cannot be parsed gives no message and is not counted as a download.
  if (!msg) co_return nullptr;
  ++cache().downloads;
  Resume sent;
  soup_session_send_and_read_async(session(), msg.get(), G_PRIORITY_DEFAULT, nullptr, Resume::callback, sent.data());
  const Result res = co_await sent.done;
  GBytes* body = soup_session_send_and_read_finish(session(), res.get(), nullptr);
  std::shared_ptr<GBytes> out(body, [](GBytes* b) { g_bytes_unref(b); });
  const guint status = soup_message_get_status(msg.get());
  // An error page has a body too, so the status decides as well.
  if (!body || status < 200 || status >= 300) co_return nullptr;
  co_return out;
}

Task<KvPixbuf> obtain(std::string url, std::string key) {
  const std::string path = diskPath(key);
  KvPixbuf pb = co_await readDisk(path);
  // Other kinds of address can still be answered from disk, but never reach the network.
  if (pb || !fetchable(url)) co_return pb;
  std::shared_ptr<GBytes> body = co_await download(url);
  if (!body) co_return nullptr;
  auto in = owned(g_memory_input_stream_new_from_bytes(body.get()));
  pb = co_await decodeStream(in);
  // Stores the bytes as received, and only once they have decoded, so a reply that is no picture
  // is not kept. The caller does not wait for the write.
  if (pb) detach(writeDisk(key, body));
  co_return pb;
}

void settle(const std::string& key, const KvPixbuf& pb) {
  auto& c = cache();
  if (pb) remember(key, pb);
  // The list is taken out and the key erased before anyone is woken, so a waiter that loads the
  // same key again cannot change the list being walked. After a failure, such a load starts a new
  // fetch.
  auto waiters = std::move(c.inFlight[key]);
  c.inFlight.erase(key);
  for (auto& w : waiters) w.complete(pb);
}

Task<void> fetch(std::string url, std::string key) {
  KvPixbuf pb;
  try {
    pb = co_await obtain(url, key);
  } catch (...) {
    // Without this the waiters would hang and the key would stay in flight, so later loads would
    // join them instead of fetching.
    settle(key, nullptr);
    throw;
  }
  settle(key, pb);
}

}  // namespace

ImageSource kvNetImage(const std::string& url) { return {url, url, 1}; }
ImageSource kvNetImageKeyed(const std::string& url, const std::string& cacheKey) { return {url, cacheKey, 1}; }

std::string cacheDir() {
  if (!cache().dir.empty()) return cache().dir;
  gchar* p = g_build_filename(g_get_user_cache_dir(), "corvane", "images", nullptr);
  std::string out = p;
  g_free(p);
  return out;
}

void useCacheDir(const std::string& dir) {
  auto& c = cache();
  c.dir = dir;
  // The estimate described the previous folder; unset, it makes the next write count the new one.
  c.diskEstimate.reset();
}

KvPixbuf decode(const void* data, size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* err = nullptr;
  const bool wrote = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, &err);
  g_clear_error(&err);
  // A loader must be closed before its last reference goes, even when the write failed.
  const bool closed = gdk_pixbuf_loader_close(loader, &err);
  g_clear_error(&err);
  KvPixbuf out;
  if (wrote && closed) {
    // The loader owns its picture, so a reference of our own is needed to keep it past the unref
    // below.
    if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader)) out = KvPixbuf(GDK_PIXBUF(g_object_ref(pb)), g_object_unref);
  }
  g_object_unref(loader);
  return out;
}

KvPixbuf peek(const std::string& key) {
  auto& c = cache();
  auto it = c.index.find(key);
  if (it == c.index.end()) return nullptr;
  KvPixbuf pb = it->second->pixbuf;
  // Relinks the node in place, so the iterator held in `index` stays valid.
  c.lru.splice(c.lru.begin(), c.lru, it->second);
  return pb;
}

Task<KvPixbuf> load(ImageSource src) {
  const std::string key = src.cacheKey.empty() ? src.url : src.cacheKey;
  if (KvPixbuf pb = peek(key)) co_return pb;
  Completer<KvPixbuf> done;
  auto& waiters = cache().inFlight[key];
  // Nothing is awaited between this test and the push, so two loads cannot both be first.
  // `waiters` must not be used once fetch() has started, because settle() erases it.
  const bool first = waiters.empty();
  waiters.push_back(done);
  if (first) detach(fetch(src.url, key));
  co_return co_await done;
}

Bounds bounds() { return cache().bounds; }

void setBounds(const Bounds& b) {
  cache().bounds = b;
  trimMemory();
}

size_t memoryBytes() { return cache().bytes; }

Task<uint64_t> trimDisk() {
  auto& c = cache();
  Completer<uint64_t> done;
  // Queued before the loop is started, because a pass takes its waiters at the beginning.
  c.trimWaiters.push_back(done);
  if (c.trimming) {
    c.trimAgain = true;
  } else {
    detach(trimLoop());
  }
  co_return co_await done;
}

void clearMemory() {
  auto& c = cache();
  // Fetches in flight are untouched and put their pictures back into memory when they finish.
  c.lru.clear();
  c.index.clear();
  c.bytes = 0;
}

int downloadsStarted() { return cache().downloads; }

}  // namespace net_image
