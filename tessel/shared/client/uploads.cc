#include "shared/client/uploads.h"

#include <gio/gio.h>

#include <set>

#include "shared/client/api_shape.h"
#include "shared/models/chat_lenient.h"

namespace uploads {
namespace {

using Json = ApiClient::Json;

// A file that cannot be read fails the upload like any other call: one ApiException.
[[noreturn]] void fileFailure(const std::string& path, GError* err) {
  g_debug("upload: cannot read %s: %s", path.c_str(), err && err->message ? err->message : "?");
  if (err) g_error_free(err);
  throw ApiException(0, api_errors::kOther);
}

// (Outside the coroutine: GCC cannot keep this initializer list in a coroutine frame.)
// The server's session id stays one segment; one that cannot be fails the call.
api_shape::Path completePath(const std::string& uploadId) {
  return api_shape::path({"media", "v1", "uploads", uploadId, "complete"});
}

Task<ApiClient::Bytes> readFile(std::string path, int64_t offset, int64_t length) {
  co_return readRange(path, offset, length);
}

int64_t fileSize(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* err = nullptr;
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, &err);
  g_object_unref(file);
  if (!info) fileFailure(path, err);
  const int64_t size = g_file_info_get_size(info);
  g_object_unref(info);
  return size;
}

}  // namespace

ApiClient::Bytes readRange(const std::string& path, int64_t offset, int64_t length) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* err = nullptr;
  GFileInputStream* in = g_file_read(file, nullptr, &err);
  g_object_unref(file);
  if (!in) fileFailure(path, err);
  ApiClient::Bytes out(static_cast<size_t>(length));
  gsize got = 0;
  const bool ok = g_seekable_seek(G_SEEKABLE(in), offset, G_SEEK_SET, nullptr, &err) &&
                  g_input_stream_read_all(G_INPUT_STREAM(in), out.data(), out.size(), &got, nullptr, &err);
  g_object_unref(in);
  if (!ok) fileFailure(path, err);
  out.resize(got);
  return out;
}

Task<Json> uploadChunked(ApiClient& api, Source source) {
  const int64_t size = source.size;
  Json startBody = {{"size", size}, {"name", source.fileName}, {"kind", source.kind}, {"purpose", source.purpose}};
  // Options are named: GCC 12 mishandles temporaries that live across a co_await.
  ApiClient::RequestOptions startOpts{.body = std::move(startBody)};
  const Json start = co_await api.requestJson("POST", "/media/v1/uploads", std::move(startOpts));
  const std::string uploadId = chat::lenient::_str(chat::lenient::at(start, "id"));
  // The session id goes into the path: a missing one is no session.
  if (uploadId.empty()) throw api_errors::badReply("upload start: no `id`");
  int64_t chunkSize = chat::lenient::_int(chat::lenient::at(start, "chunk_size"), kDefaultChunkSize);
  if (chunkSize < 1) chunkSize = kDefaultChunkSize;
  const std::vector<int64_t> held = chat::lenient::intList(chat::lenient::at(start, "received"));
  const std::set<int64_t> received(held.begin(), held.end());

  // Rounded up without `size + chunkSize`, which overflows for a chunk size near the
  // integer maximum; chunkSize × i stays below size for every index below `chunks`.
  const int64_t chunks = size / chunkSize + (size % chunkSize != 0 ? 1 : 0);
  for (int64_t i = 0; i < chunks; ++i) {
    if (!received.contains(i)) {
      const int64_t from = chunkSize * i;
      ApiClient::Bytes bytes = co_await source.read(from, std::min(chunkSize, size - from));
      co_await api.putMediaChunk(uploadId, i, std::move(bytes));
    }
    if (source.progress) source.progress(static_cast<double>(i + 1) / static_cast<double>(chunks));
  }
  api_shape::Path finishPath = completePath(uploadId);
  Json finishBody = {{"kind", source.kind}};
  ApiClient::CallOptions finishOpts = api_shape::withBody(std::move(finishBody));
  co_return co_await api_shape::send(api, "POST", std::move(finishPath), std::move(finishOpts));
}

Task<Json> upload(ApiClient& api, Source source) {
  if (source.size > kSingleLimit) co_return co_await uploadChunked(api, std::move(source));
  ApiClient::Bytes bytes = co_await source.read(0, source.size);
  Json media = co_await api.uploadMediaBytes(std::move(bytes), source.fileName, source.kind, source.purpose,
                                             source.singleTimeout);
  if (source.progress) source.progress(1.0);
  co_return media;
}

Source fileSource(FileUpload file) {
  Source s;
  s.size = fileSize(file.path);
  s.fileName = std::move(file.fileName);
  s.kind = std::move(file.kind);
  s.purpose = std::move(file.purpose);
  s.read = [path = std::move(file.path)](int64_t offset, int64_t length) { return readFile(path, offset, length); };
  s.singleTimeout = file.singleTimeout;
  s.progress = std::move(file.progress);
  return s;
}

Task<Json> uploadFile(ApiClient& api, FileUpload file) {
  // Inside the task: a file that cannot be read fails the upload, not the caller.
  Source source = fileSource(std::move(file));
  co_return co_await upload(api, std::move(source));
}

}  // namespace uploads
