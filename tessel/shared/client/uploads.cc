#include "shared/client/uploads.h"

#include <gio/gio.h>

#include <set>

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
std::string completePath(const std::string& uploadId) {
  return url_build::path({"media", "v1", "uploads", uploadId, "complete"});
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

Task<Json> uploadChunked(ApiClient& api, FileUpload file) {
  const int64_t size = fileSize(file.path);
  Json startBody = {{"size", size}, {"name", file.fileName}, {"kind", file.kind}, {"purpose", file.purpose}};
  // Options are named: GCC 12 mishandles temporaries that live across a co_await.
  ApiClient::RequestOptions startOpts{.body = std::move(startBody)};
  const Json start = co_await api.requestJson("POST", "/media/v1/uploads", std::move(startOpts));
  if (!start.is_object()) throw ApiException(0, api_errors::kFormat);
  auto id = start.find("id");
  if (id == start.end() || !(id->is_string() || id->is_number_integer())) throw ApiException(0, api_errors::kFormat);
  const std::string uploadId = id->is_string() ? id->get<std::string>() : std::to_string(id->get<int64_t>());

  int64_t chunkSize = kDefaultChunkSize;
  if (auto c = start.find("chunk_size"); c != start.end() && c->is_number_integer() && c->get<int64_t>() >= 1) {
    chunkSize = c->get<int64_t>();
  }
  std::set<int64_t> received;
  if (auto r = start.find("received"); r != start.end() && r->is_array()) {
    for (const auto& i : *r) {
      if (i.is_number_integer()) received.insert(i.get<int64_t>());
    }
  }

  // Rounded up without `size + chunkSize`, which overflows for a chunk size near the
  // integer maximum; chunkSize × i stays below size for every index below `chunks`.
  const int64_t chunks = size / chunkSize + (size % chunkSize != 0 ? 1 : 0);
  for (int64_t i = 0; i < chunks; ++i) {
    if (!received.contains(i)) {
      const int64_t from = chunkSize * i;
      co_await api.putMediaChunk(uploadId, i, readRange(file.path, from, std::min(chunkSize, size - from)));
    }
    if (file.progress) file.progress(static_cast<double>(i + 1) / static_cast<double>(chunks));
  }
  Json finishBody = {{"kind", file.kind}};
  ApiClient::RequestOptions finishOpts{.body = std::move(finishBody)};
  co_return co_await api.requestJson("POST", completePath(uploadId), std::move(finishOpts));
}

Task<Json> uploadFile(ApiClient& api, FileUpload file) {
  const int64_t size = fileSize(file.path);
  if (size > kSingleLimit) co_return co_await uploadChunked(api, std::move(file));
  auto bytes = readRange(file.path, 0, size);
  co_return co_await api.uploadMediaBytes(std::move(bytes), file.fileName, file.kind, file.purpose,
                                          file.singleTimeout);
}

}  // namespace uploads
