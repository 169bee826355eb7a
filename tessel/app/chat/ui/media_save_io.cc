#include "app/chat/ui/media_save_io.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string_view>

#include "runtime/channel.h"
#include "runtime/temp_folder.h"
#include "runtime/text.h"
#include "runtime/url_launcher.h"
#include "shared/client/soup_io.h"
#include "shared/service/evidence_photo.h"

namespace media_save_io {
namespace {

using namespace std::chrono_literals;

constexpr auto kHeadLimit = 30s;
constexpr auto kStallLimit = 60s;  // between two chunks of a running download
constexpr const char* kPart = ".part";
constexpr size_t kWriteBatch = size_t(1) << 20;

struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref>;

struct DownloadFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void failWith(GError* raw) {
  const std::string text = raw && raw->message ? raw->message : "io error";
  if (raw) g_error_free(raw);
  throw DownloadFailed(text);
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The base with every character a file name must not hold replaced by "_".
std::string sanitised(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|';
    out.push_back(bad ? '_' : c);
  }
  return text::trim(out);
}

// A finished file of an earlier download: a regular file (no link) that is not partial.
std::optional<std::string> finishedIn(const std::string& folder) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const char* entry = g_dir_read_name(dir)) {
    const std::string path = folder + "/" + entry;
    if (endsWith(path, kPart)) continue;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = path;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

// Writes all of `bytes` (taken) to `out`. The stream and the bytes are held by the write
// itself: a download that fails meanwhile drops the task, which then runs to its end.
Task<void> writeAll(GOutputStream* stream, GBytes* bytes) {
  GPtr<GOutputStream> out(G_OUTPUT_STREAM(g_object_ref(stream)));
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> held(bytes, &g_bytes_unref);
  gsize n = 0;
  const void* data = g_bytes_get_data(bytes, &n);
  if (n == 0) co_return;
  GOutputStream* o = out.get();
  auto res = co_await soup_io::gio([o, data, n](GAsyncReadyCallback cb, gpointer d) {
    g_output_stream_write_all_async(o, data, n, G_PRIORITY_DEFAULT, nullptr, cb, d);
  });
  GError* err = nullptr;
  if (!g_output_stream_write_all_finish(o, res.get(), nullptr, &err)) failWith(err);
}

// The body of one download: the head decides the name, chunks go to the partial file.
class FileSink : public soup_io::Sink {
 public:
  FileSink(std::string folder, chat::MediaInfo media, ProgressSnack* snack)
      : folder_(std::move(folder)), media_(std::move(media)), snack_(snack) {}
  ~FileSink() override {
    dropPartial();
    g_byte_array_unref(pending_);
  }

  Task<void> head(SoupMessage* msg) override {
    if (soup_message_get_status(msg) != SOUP_STATUS_OK) throw DownloadFailed("status");
    SoupMessageHeaders* h = soup_message_get_response_headers(msg);
    const char* type = soup_message_headers_get_one(h, "Content-Type");
    target_ = folder_ + "/" + _fileName(media_, type ? std::optional<std::string>(type) : std::nullopt);
    const goffset length = soup_message_headers_get_encoding(h) == SOUP_ENCODING_CONTENT_LENGTH
                               ? soup_message_headers_get_content_length(h)
                               : 0;
    total_ = length > 0 ? length : media_.size;
    part_ = target_ + kPart;
    // Overwrites an old partial file; creating exclusively never follows a link put there.
    if (g_unlink(part_.c_str()) != 0 && errno != ENOENT) throw DownloadFailed("cannot replace the partial file");
    file_.reset(g_file_new_for_path(part_.c_str()));
    GFile* file = file_.get();
    auto res = co_await soup_io::gio([file](GAsyncReadyCallback cb, gpointer data) {
      g_file_create_async(file, G_FILE_CREATE_PRIVATE, G_PRIORITY_DEFAULT, nullptr, cb, data);
    });
    GError* err = nullptr;
    out_.reset(G_OUTPUT_STREAM(g_file_create_finish(file, res.get(), &err)));
    if (!out_) failWith(err);
    created_ = true;
  }

  Task<void> chunk(GBytes* bytes) override {
    gsize n = 0;
    const void* data = g_bytes_get_data(bytes, &n);
    // Written a megabyte at a time while the next one arrives: a write per 64 KiB chunk
    // costs a trip to GIO's worker thread each, and waiting for it stalls the reading.
    g_byte_array_append(pending_, static_cast<const guint8*>(data), static_cast<guint>(n));
    if (pending_->len >= kWriteBatch) {
      Task<void> previous = settle();
      co_await previous;
      writing_.emplace(writeAll(out_.get(), takePending()));
    }
    received_ += static_cast<int64_t>(n);
    if (total_ >= 1 && snack_ != nullptr) {
      const double p = std::clamp(double(received_) / double(total_), 0.0, 1.0);
      const std::string text = progressText(p);
      if (text != shown_) snack_->setText(shown_ = text);
    }
  }

  // Closes the partial file and gives it its final name.
  Task<std::string> finish() {
    if (!out_) throw DownloadFailed("no body");
    Task<void> previous = settle();
    co_await previous;
    Task<void> rest = writeAll(out_.get(), takePending());
    co_await rest;
    GOutputStream* out = out_.get();
    auto res = co_await soup_io::gio([out](GAsyncReadyCallback cb, gpointer d) {
      g_output_stream_close_async(out, G_PRIORITY_DEFAULT, nullptr, cb, d);
    });
    GError* err = nullptr;
    if (!g_output_stream_close_finish(out, res.get(), &err)) failWith(err);
    out_.reset();
    GPtr<GFile> target(g_file_new_for_path(target_.c_str()));
    if (!g_file_move(file_.get(), target.get(), GFileCopyFlags(G_FILE_COPY_OVERWRITE | G_FILE_COPY_NOFOLLOW_SYMLINKS),
                     nullptr, nullptr, nullptr, &err))
      failWith(err);
    created_ = false;
    co_return target_;
  }

 private:
  // Waits for the write that runs, if one does.
  Task<void> settle() {
    if (!writing_) co_return;
    Task<void> running = std::move(*writing_);
    writing_.reset();
    co_await running;
  }

  GBytes* takePending() {
    GBytes* bytes = g_byte_array_free_to_bytes(pending_);
    pending_ = g_byte_array_sized_new(kWriteBatch + 64 * 1024);
    return bytes;
  }

  void dropPartial() {
    out_.reset();
    if (created_) g_unlink(part_.c_str());
    created_ = false;
  }

  std::string folder_;
  chat::MediaInfo media_;
  ProgressSnack* snack_;
  std::string target_, part_, shown_ = progressText(std::nullopt);
  int64_t total_ = 0, received_ = 0;
  GByteArray* pending_ = g_byte_array_sized_new(kWriteBatch + 64 * 1024);  // received, not yet written
  std::optional<Task<void>> writing_;  // the write of the batch before
  GPtr<GFile> file_;
  GPtr<GOutputStream> out_;
  bool created_ = false;
};

struct SessionClose {
  void operator()(SoupSession* s) const {
    soup_session_abort(s);
    g_object_unref(s);
  }
};

Task<std::string> fetchInto(std::string url, std::string folder, chat::MediaInfo media, ProgressSnack* snack) {
  // A session of its own and no headers: the signature is the pass, the token stays home.
  std::unique_ptr<SoupSession, SessionClose> session(soup_io::newSession());
  // Only the web: a server's address never reaches a file or another scheme from here.
  const char* scheme = g_uri_peek_scheme(url.c_str());
  if (scheme == nullptr || (std::string_view(scheme) != "http" && std::string_view(scheme) != "https"))
    throw DownloadFailed("not a web address");
  GPtr<SoupMessage> msg(soup_message_new("GET", url.c_str()));
  if (!msg) throw DownloadFailed("not an address");
  FileSink sink(std::move(folder), std::move(media), snack);
  Task<void> body = soup_io::stream(session.get(), msg.get(), kHeadLimit, kStallLimit, sink);
  co_await body;
  Task<std::string> done = sink.finish();
  co_return co_await done;
}

struct Pending {
  std::vector<Completer<std::optional<std::string>>> waiters;
};

std::map<int64_t, std::shared_ptr<Pending>>& flights() {
  static std::map<int64_t, std::shared_ptr<Pending>> all;
  return all;
}

}  // namespace

std::string downloadUrl(const std::string& resolved) {
  return resolved + (resolved.find('?') != std::string::npos ? "&" : "?") + "download=1";
}

std::string progressText(std::optional<double> progress) {
  if (!progress) return "正在下载…";
  return "正在下载 " + std::to_string(static_cast<int>(std::lround(*progress * 100))) + "%";
}

std::string folderOf(int64_t mediaId) { return temp_folder::subfolder({"chat_files", std::to_string(mediaId)}); }

std::string _fileName(const chat::MediaInfo& media, const std::optional<std::string>& contentType) {
  std::string mime;
  if (contentType) mime = text::lower(text::trimmedAscii(contentType->substr(0, contentType->find(';'))));
  static const std::map<std::string, std::string> kExt = {
      {"image/jpeg", ".jpg"}, {"image/png", ".png"},       {"image/webp", ".webp"}, {"image/gif", ".gif"},
      {"video/mp4", ".mp4"},  {"video/quicktime", ".mov"}, {"video/webm", ".webm"}};
  const auto ext = kExt.find(mime);
  std::string base = sanitised(media.name);
  // "." and ".." would name the folder itself or its parent.
  if (base.empty() || base == "." || base == "..")
    base = sanitised((media.kind.empty() ? "file" : media.kind) + "_" + std::to_string(media.id));
  if (ext == kExt.end() || media.kind == "file") return base;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base + ext->second;
}

Task<std::optional<std::string>> _download(HostPtr host, std::string url, chat::MediaInfo media) {
  std::string folder;
  try {
    folder = folderOf(media.id);
  } catch (const temp_folder::Error& e) {
    g_warning("media_save_io: %s", e.what());
    if (host) host->message(kNoDownload, kMessageMs);
    co_return std::nullopt;
  }
  if (auto done = finishedIn(folder)) co_return done;
  std::unique_ptr<ProgressSnack> snack = host ? host->progress(progressText(std::nullopt), kProgressMs) : nullptr;
  std::optional<std::string> result;
  try {
    Task<std::string> fetch = fetchInto(url, folder, media, snack.get());
    result = co_await fetch;
  } catch (const std::exception& e) {
    g_debug("media_save_io: download of %lld failed: %s", static_cast<long long>(media.id), e.what());
  }
  if (snack) snack->close();
  if (!result && host) host->message(kNoDownload, kMessageMs);
  co_return result;
}

Task<std::optional<std::string>> fetchThen(HostPtr host, std::string url, chat::MediaInfo media, bool open,
                                           bool allowSave) {
  const int64_t id = media.id;
  std::optional<std::string> file;
  auto& all = flights();
  if (auto it = all.find(id); it != all.end()) {
    Completer<std::optional<std::string>> shared;
    it->second->waiters.push_back(shared);
    file = co_await shared;
  } else {
    auto pending = std::make_shared<Pending>();
    all[id] = pending;
    Task<std::optional<std::string>> download = _download(host, url, media);
    file = co_await download;
    if (auto it = all.find(id); it != all.end() && it->second == pending) all.erase(it);
    for (auto& waiter : pending->waiters) waiter.complete(file);
  }
  if (!file) co_return std::nullopt;
  Task<void> step = _onDesktop(host, *file, open, allowSave);
  co_await step;
  co_return file;
}

bool mayLaunch(const std::string& path) {
  // What the file is by its name and its first bytes, as the desktop will see it.
  guchar head[4096];
  gsize n = 0;
  if (FILE* f = g_fopen(path.c_str(), "rb")) {
    n = fread(head, 1, sizeof head, f);
    fclose(f);
  }
  // A script by its first line, whatever its name, and anything marked to run.
  if (n >= 2 && head[0] == '#' && head[1] == '!') return false;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE)) return false;
  gboolean uncertain = FALSE;
  g_autofree gchar* type = g_content_type_guess(path.c_str(), n > 0 ? head : nullptr, n, &uncertain);
  if (type == nullptr) return false;
  // Every text type "can be executable" to GLib; only programs, scripts and desktop
  // entries are refused: documents (CSV, Markdown, HTML, XML, PDF …) open.
  static const char* const programs[] = {
      "application/x-executable",        "application/x-pie-executable", "application/x-sharedlib",
      "application/x-object",            "application/x-core",           "application/x-msdownload",
      "application/x-ms-dos-executable", "application/x-msi",            "application/vnd.microsoft.portable-executable",
      "application/x-ms-shortcut",       "application/x-desktop",        "application/x-shellscript",
      "application/x-csh",               "text/x-python",                "text/x-python3",
      "application/x-perl",              "application/x-ruby",           "text/x-tcl",
      "application/x-php",               "application/x-java-archive",   "application/x-jar",
      "application/x-appimage",          "application/x-iso9660-appimage", "application/vnd.flatpak.ref",
      "application/x-deb",               "application/x-rpm",            "application/x-bat",
      "application/x-ms-installer",      "application/vnd.appimage",
  };
  for (const char* p : programs)
    if (g_content_type_is_a(type, p)) return false;
  return true;
}

Task<void> _onDesktop(HostPtr host, std::string file, bool open, bool allowSave) {
  if (open && mayLaunch(file)) {
    bool opened = false;
    try {
      g_autofree gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
      if (uri != nullptr) {
        Task<void> launch = url_launcher::launch(uri);
        co_await launch;
        opened = true;
      }
    } catch (const std::exception& e) {
      g_debug("media_save_io: no application opened %s: %s", file.c_str(), e.what());
    }
    if (opened) co_return;
  }
  // A protected chat's file may be seen, never kept: the user is told why nothing opened.
  if (!allowSave) {
    if (open && host) host->message(mayLaunch(file) ? kNoAppProtected : kNotRunProtected, kMessageMs);
    co_return;
  }
  const channel::MethodChannel files(evidence_photo::kFileSelectorChannel);
  const std::string name = file.substr(file.rfind('/') + 1);
  channel::json args = {{"suggestedName", name}, {"sourcePath", file}};
  channel::json saved;
  try {
    Task<channel::json> dialog = files.invoke("saveFile", std::move(args));
    saved = co_await dialog;
  } catch (const channel::PlatformError& e) {
    g_debug("media_save_io: saving failed: %s", e.what());
    if (host) host->message(kNotSaved, kMessageMs);
    co_return;
  }
  if (saved.is_string() && host) host->message(kSavedTo + saved.get<std::string>(), kMessageMs);
}

Task<void> deleteLocal(std::string path) {
  // Only files of the app's own temporary folder: a record names where it put the file.
  if (!path.empty()) temp_folder::remove(path);
  co_return;
}

size_t inFlight() { return flights().size(); }

}  // namespace media_save_io
