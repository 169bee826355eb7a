// Small pieces every business call of ApiClient is made of: the path, the send, and
// the check of the reply's shape. A reply of the wrong shape fails the call as an
// ApiException (api_errors::badReply): every check and every record read here converts,
// so the call files never throw or let through a FormatError of their own.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/client/api_client.h"
#include "shared/models/json_keys.h"

namespace api_shape {

using Json = json_keys::Json;

// One path segment: a text (percent-encoded) or an integer (decimal).
using Part = std::variant<std::string_view, int64_t>;

// A path, or the reason it cannot be built ("." or ".." as a segment).
struct Path {
  std::string text;
  std::exception_ptr error;
};
Path path(std::initializer_list<Part> parts);

// Coroutines build their path and query in a statement of their own before awaiting:
// GCC cannot keep an initializer list's array alive across a co_await.
// Call options with only a body or only a query.
ApiClient::CallOptions withBody(std::optional<Json> body);
ApiClient::CallOptions withQuery(std::optional<url_build::Query> query);

// Sends through ApiClient::_request; an unusable path fails like any unusable URL.
Task<Json> send(ApiClient& api, std::string method, Path path, ApiClient::CallOptions opts = {});

// Shape checks on a decoded reply.
const Json& object(const Json& reply, std::string_view what);
std::vector<Json> elements(const Json& reply, std::string_view what);
// The list under `key` of an object reply; a missing or null key gives an empty list
// unless `required`.
std::vector<Json> listAt(const Json& reply, const char* key, bool required, std::string_view what);
// A number cut toward zero, for counters the server sends.
int64_t countOf(const Json& value, std::string_view what);

// Runs a record parser; its FormatError becomes the call's ApiException.
template <class F>
auto parsed(F&& parse) -> decltype(parse()) {
  try {
    return parse();
  } catch (const FormatError& e) {
    throw api_errors::badReply(e.what());
  }
}
template <class T>
T record(const Json& reply) {
  return parsed([&] { return T::fromJson(reply); });
}
template <class T>
std::vector<T> records(const Json& reply, const char* what) {
  return parsed([&] { return json_keys::Reader::list<T>(reply, what); });
}

template <class T>
Task<T> recordOf(Task<Json> call) {
  Json reply = co_await call;
  co_return record<T>(reply);
}

template <class T>
Task<std::vector<T>> listOf(Task<Json> call, const char* what) {
  Json reply = co_await call;
  co_return records<T>(reply, what);
}

Task<Json> objectOf(Task<Json> call, const char* what);
// The reply read leniently as a map (an empty map unless it is an object).
Task<Json> mapOf(Task<Json> call);

// A call whose reply must be an object / a list handed over unexamined / a record / a
// list of records.
Task<Json> objectCall(ApiClient& api, std::string method, Path p, std::optional<Json> body = {});
Task<std::vector<Json>> elementsCall(ApiClient& api, Path p);
template <class T>
Task<T> recordCall(ApiClient& api, std::string method, Path p, std::optional<Json> body = {}) {
  return recordOf<T>(send(api, std::move(method), std::move(p), withBody(std::move(body))));
}
template <class T>
Task<std::vector<T>> listCall(ApiClient& api, Path p, std::optional<url_build::Query> q = {}) {
  return listOf<T>(send(api, "GET", std::move(p), withQuery(std::move(q))), "list");
}
Task<std::vector<Json>> elementsOf(Task<Json> call, const char* what);
Task<void> ignored(Task<Json> call);

// No value when the server answers 404; every other failure passes unchanged.
template <class T>
Task<std::optional<T>> noneOn404(Task<T> call) {
  std::optional<T> out;
  try {
    out = co_await call;
  } catch (const ApiException& e) {
    if (e.status != 404) throw;
  }
  co_return out;
}

}  // namespace api_shape
