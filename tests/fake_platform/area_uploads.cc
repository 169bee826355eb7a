/*
 * Accepts uploads in two ways and records the results in one shared Model. A single request goes
 * from user check through parseForm and storeForm into the media or image list. A chunked upload
 * is started or resumed, receives its chunks in any order, and becomes a media entry on
 * completion. The chunk size is read from the Model at each step, so it has to stay the same from
 * an upload's start to its completion. File bytes are kept only for certain purposes and kinds;
 * otherwise a checksum and a size remain.
 */
#include "area_uploads.h"

#include "area_stickers.h"

namespace area_uploads {
namespace {

using fake::HttpError;
using fake::Reply;
using fake::Request;
using json = nlohmann::json;

// A repeated field name or a second file replaces the earlier one.
struct Form {
  std::map<std::string, std::string> fields;
  std::string fileName;
  std::string file;
  bool hasFile = false;
};

Form parseForm(const Request& req) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_MULTIPART);
  // libsoup takes the multipart boundary from this header, so the request's own value is copied
  // into a fresh header set. A missing or non-multipart type yields no multipart object and ends
  // in the 400 below.
  soup_message_headers_replace(headers, "Content-Type", req.header("Content-Type").value_or("").c_str());
  GBytes* body = g_bytes_new(req.body.data(), req.body.size());
  SoupMultipart* mp = soup_multipart_new_from_message(headers, body);
  // Both are released before the null check, so the throw leaks nothing.
  g_bytes_unref(body);
  soup_message_headers_unref(headers);
  if (!mp) throw HttpError(400, "multipart body expected");
  Form form;
  for (int i = 0; i < soup_multipart_get_length(mp); ++i) {
    SoupMessageHeaders* partHeaders = nullptr;
    GBytes* part = nullptr;
    soup_multipart_get_part(mp, i, &partHeaders, &part);
    char* disposition = nullptr;
    GHashTable* params = nullptr;
    // A part without a Content-Disposition has no name to file it under and is skipped.
    if (!soup_message_headers_get_content_disposition(partHeaders, &disposition, &params)) continue;
    const char* name = static_cast<const char*>(g_hash_table_lookup(params, "name"));
    const char* filename = static_cast<const char*>(g_hash_table_lookup(params, "filename"));
    gsize n = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(part, &n));
    // An empty part may give a null pointer, hence the fallback. Using the length keeps NUL bytes
    // in binary files.
    std::string value(data ? data : "", n);
    // Needs a filename too; a part called "file" without one is stored as an ordinary text field.
    if (name && std::string(name) == "file" && filename) {
      form.fileName = filename;
      form.file = std::move(value);
      form.hasFile = true;
    } else if (name) {
      form.fields[name] = std::move(value);
    }
    // The name and filename pointers lead into `params`, so they must be copied before this point.
    // The part and its headers belong to the multipart object and are not freed here.
    g_free(disposition);
    g_hash_table_destroy(params);
  }
  soup_multipart_free(mp);
  return form;
}

// Missing fields become empty strings, and each route decides which ones it requires. An empty
// file is accepted as long as the part was there. The initializer follows the member order of
// Stored and leaves `bytes` empty for the caller to fill.
Stored storeForm(fake::FakePlatform& p, const fake::User& me, const Form& form) {
  if (!form.hasFile) throw HttpError(422, "file is required");
  auto field = [&](const char* k) {
    auto it = form.fields.find(k);
    return it == form.fields.end() ? std::string() : it->second;
  };
  return Stored{p.nextId(), me.id, field("kind"), field("purpose"), form.fileName,
                sha256(form.file), static_cast<int64_t>(form.file.size())};
}

json mediaJson(const Stored& s) {
  return {{"id", s.id}, {"kind", s.kind}, {"purpose", s.purpose}, {"name", s.fileName}, {"size", s.size},
          {"status", "ready"}, {"url", "/media/v1/files/" + std::to_string(s.id)}};
}

Upload& ownUpload(fake::FakePlatform& p, const Request& req, const fake::User& me) {
  auto& m = p.model<Model>();
  auto it = m.uploads.find(req.param("id"));
  // Another user's upload gets the same 404 as an unknown id, so the reply doesn't tell them
  // apart.
  if (it == m.uploads.end() || it->second.userId != me.id) throw HttpError(404, "upload not found");
  return it->second;
}

// Rounded up without overflow, whatever chunk size the start reply named.
int64_t chunkCount(const Upload& u, const json& named) {
  // A 10 MiB upload in 4 MiB chunks gives 2 full chunks plus a remainder, so 3.
  const int64_t c = effectiveChunk(named);
  return u.size / c + (u.size % c != 0 ? 1 : 0);
}

void installSingle(fake::FakePlatform& p) {
  p.route("POST", "/media/v1/upload", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const Form form = parseForm(req);
    Stored s = storeForm(p, me, form);
    if (s.kind.empty()) throw HttpError(422, "kind is required");
    if (s.purpose == "sticker") {
      if (!area_stickers::isPicture(form.file)) throw HttpError(422, "贴纸只能用图片(PNG / WebP / JPEG / GIF)");
      s.bytes = form.file;  // served as the sticker's picture
    }
    // A chat's media is served back as it was sent; what the transcoder reads, and covers,
    // at their address.
    if (s.purpose == "chat" || s.kind == "video_source" || s.kind == "cover") s.bytes = form.file;
    // The list takes a copy, so `bytes` has to be set before this line.
    p.model<Model>().media.push_back(s);
    json out = mediaJson(s);
    // A chat's picture gets a public address anyone may load.
    if (s.purpose == "chat_photo") out["public_url"] = "/media/v1/files/" + std::to_string(s.id);
    return Reply::json(out);
  });

  p.route("POST", "/upload", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    auto& m = p.model<Model>();
    // With failImages at 2, the next two requests from signed-in users fail and the third is
    // handled normally. The body isn't parsed first, so malformed requests use up a failure too.
    if (m.failImages > 0) {
      --m.failImages;
      throw HttpError(500, "图片存储暂时不可用");
    }
    const Form form = parseForm(req);
    Stored s = storeForm(p, me, form);
    if (s.purpose.empty()) throw HttpError(422, "purpose is required");
    s.bytes = form.file;
    m.images.push_back(s);
    return Reply::json({{"url", "/static/img/" + std::to_string(s.id) + ".jpg"}});
  });
  p.route("GET", "/static/img/{name}", [&p](Request& req) {
    // Needs no user. The whole name is compared as text, and the type is image/jpeg whatever
    // format was uploaded.
    for (const Stored& s : p.model<Model>().images)
      if (std::to_string(s.id) + ".jpg" == req.param("name")) return Reply::text(200, s.bytes, "image/jpeg");
    throw HttpError(404, "not found");
  });
}

void installChunked(fake::FakePlatform& p) {
  p.route("POST", "/media/v1/uploads", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    const json body = req.jsonBody();
    // is_object comes first because value() throws on anything else. A missing member reads as
    // null and fails its type check. Size is compared last, once known to be an integer, and must
    // be at least 1, so each upload has at least one chunk.
    if (!body.is_object() || !body.value("size", json()).is_number_integer() || !body.value("name", json()).is_string() ||
        !body.value("kind", json()).is_string() || !body.value("purpose", json()).is_string() ||
        body["size"].get<int64_t>() < 1) {
      throw HttpError(422, "size, name, kind and purpose are required");
    }
    auto& m = p.model<Model>();
    Upload* found = nullptr;
    // The same file again: resume the unfinished upload.
    for (auto& [id, u] : m.uploads) {
      // A completed upload doesn't match, so sending the same file again afterwards starts a new
      // one.
      if (!u.complete && u.userId == me.id && u.size == body["size"].get<int64_t>() && u.name == body["name"] &&
          u.kind == body["kind"] && u.purpose == body["purpose"]) {
        found = &u;
      }
    }
    if (!found) {
      Upload u;
      u.id = "up" + std::to_string(p.nextId());
      u.userId = me.id;
      u.size = body["size"].get<int64_t>();
      u.name = body["name"];
      u.kind = body["kind"];
      u.purpose = body["purpose"];
      // Points at the map's copy; the local `u` is gone after this block.
      found = &(m.uploads[u.id] = u);
    }
    // Indexes come out in ascending order, and the client can skip them. chunk_size is sent
    // exactly as configured, even when it is a text.
    json received = json::array();
    for (const auto& [i, sum] : found->chunks) received.push_back(i);
    return Reply::json({{"id", found->id}, {"chunk_size", m.chunkSize}, {"received", received}});
  });

  p.route("PUT", "/media/v1/uploads/{id}/chunks/{n}", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Upload& u = ownUpload(p, req, me);
    const int64_t chunkSize = effectiveChunk(p.model<Model>().chunkSize);
    char* end = nullptr;
    const int64_t n = std::strtoll(req.param("n").c_str(), &end, 10);
    // Rejects trailing characters such as "2x". The upper bound also keeps the product below from
    // exceeding the upload's size.
    if (*end != '\0' || n < 0 || n >= chunkCount(u, chunkSize)) throw HttpError(422, "no such chunk");
    // Only the last chunk may be shorter: for 10 MiB in 4 MiB chunks, index 2 must be exactly 2
    // MiB.
    const int64_t expected = std::min(chunkSize, u.size - chunkSize * n);
    if (static_cast<int64_t>(req.body.size()) != expected) throw HttpError(400, "wrong chunk length");
    u.chunks[n] = sha256(req.body);
    if (u.purpose == "chat" || u.kind == "video_source") u.parts[n] = req.body;
    // Reached only by accepted chunks. Sending an index again replaces its checksum and raises its
    // count.
    u.puts[n] += 1;
    return Reply::json({{"ok", true}, {"index", n}});
  });

  p.route("POST", "/media/v1/uploads/{id}/complete", [&p](Request& req) {
    const fake::User& me = p.requireUser(req);
    Upload& u = ownUpload(p, req, me);
    auto& m = p.model<Model>();
    // Stored indexes are distinct and within range, so an equal count means that none is missing.
    if (static_cast<int64_t>(u.chunks.size()) != chunkCount(u, m.chunkSize)) throw HttpError(409, "missing chunks");
    u.complete = true;
    std::string sums;
    for (const auto& [i, sum] : u.chunks) sums += sum;
    // The checksum covers the chunks' hex checksums joined in index order, not the file's bytes,
    // so it differs from what a single-request upload of the same file records.
    Stored s{p.nextId(), me.id, u.kind, u.purpose, u.name, sha256(sums), u.size};
    // The map joins parts by index, whatever order they arrived in. For uploads whose parts aren't
    // kept, `bytes` stays empty.
    for (auto& [i, bytes] : u.parts) s.bytes += bytes;
    u.parts.clear();
    m.media.push_back(s);
    return Reply::json(mediaJson(s));
  });
}

void install(fake::FakePlatform& p) {
  installSingle(p);
  installChunked(p);
}

}  // namespace

int64_t effectiveChunk(const json& named) {
  int64_t n = 0;
  if (named.is_number_integer()) n = named.get<int64_t>();
  else if (named.is_string()) n = std::strtoll(named.get<std::string>().c_str(), nullptr, 10);
  return n >= 1 ? n : 4194304;
}

std::string sha256(const std::string& bytes) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(hex);
  g_free(hex);
  return out;
}

}  // namespace area_uploads

// No seed function: the model starts with its default values and no uploads.
FAKE_PLATFORM_AREA(uploads, area_uploads::install, nullptr);
