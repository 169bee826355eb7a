/*
 * Builds request paths and options, sends them, and checks the shape of what comes back. A path is
 * put together first and carries any failure with it; send raises that failure or passes the
 * request to ApiClient::_request. The reply then goes through checks that either return it or
 * throw a bad-reply error naming the part at fault. The coroutine helpers join these steps,
 * awaiting a call and then checking its result. Some checks return a reference to their argument,
 * so the reply must outlive its use.
 */
#include "shared/client/api_shape.h"

#include "shared/client/url_build.h"
#include "shared/models/chat_lenient.h"

namespace api_shape {

Path path(std::initializer_list<Part> parts) {
  Path out;
  try {
    for (const auto& p : parts) {
      out.text += '/';
      // Integers are written in decimal and texts encoded, so {"reviews", 42, "append"} gives
      // /reviews/42/append.
      if (const auto* n = std::get_if<int64_t>(&p)) out.text += std::to_string(*n);
      else out.text += url_build::segment(std::get<std::string_view>(p));
    }
  } catch (...) {
    // Stored, not thrown, so the failure surfaces from the awaited send like other call errors.
    // The text may be half built by then and must not be used.
    out.error = std::current_exception();
  }
  return out;
}

ApiClient::CallOptions withBody(std::optional<Json> body) {
  ApiClient::CallOptions o;
  o.body = std::move(body);
  return o;
}

ApiClient::CallOptions withQuery(std::optional<url_build::Query> query) {
  ApiClient::CallOptions o;
  o.query = std::move(query);
  return o;
}

Task<Json> send(ApiClient& api, std::string method, Path path, ApiClient::CallOptions opts) {
  if (path.error) throw api_errors::friendly(path.error);
  co_return co_await api._request(std::move(method), std::move(path.text), std::move(opts));
}

const Json& object(const Json& reply, std::string_view what) {
  if (!reply.is_object()) throw api_errors::badReply(std::string(what) + ": expected an object");
  return reply;
}

std::vector<Json> elements(const Json& reply, std::string_view what) {
  if (!reply.is_array()) throw api_errors::badReply(std::string(what) + ": expected a list");
  return std::vector<Json>(reply.begin(), reply.end());
}

std::vector<Json> listAt(const Json& reply, const char* key, bool required, std::string_view what) {
  const Json& o = object(reply, what);
  auto it = o.find(key);
  // A null value counts as missing.
  if (it == o.end() || it->is_null()) {
    if (required) throw api_errors::badReply(std::string(what) + ": `" + key + "` is required");
    return {};
  }
  // The key joins the name, giving errors such as "places.items: expected a list".
  return elements(*it, std::string(what) + "." + key);
}

int64_t countOf(const Json& value, std::string_view what) {
  if (!value.is_number()) throw api_errors::badReply(std::string(what) + ": expected a number");
  auto n = json_keys::truncatedOf(value);
  // No value means the number does not fit in int64_t.
  if (!n) throw api_errors::badReply(std::string(what) + ": out of range");
  return *n;
}

Task<Json> objectOf(Task<Json> call, const char* what) {
  Json reply = co_await call;
  object(reply, what);
  co_return reply;
}

Task<Json> mapOf(Task<Json> call) {
  Json reply = co_await call;
  co_return chat::lenient::_map(reply);
}

Task<std::vector<Json>> elementsOf(Task<Json> call, const char* what) {
  Json reply = co_await call;
  co_return elements(reply, what);
}

Task<Json> objectCall(ApiClient& api, std::string method, Path p, std::optional<Json> body) {
  return objectOf(send(api, std::move(method), std::move(p), withBody(std::move(body))), "reply");
}

Task<std::vector<Json>> elementsCall(ApiClient& api, Path p) { return elementsOf(send(api, "GET", std::move(p)), "reply"); }

// Awaiting lets a failure through; only the result is dropped.
Task<void> ignored(Task<Json> call) { co_await call; }

}  // namespace api_shape
