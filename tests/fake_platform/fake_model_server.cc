/*
 * Accepts chat requests through libsoup on a loopback port and answers them from a queue of
 * scripts. onRequest hands a message to handle, which records it, lets refusal turn away malformed
 * requests, then takes the next queued script or asks canned. The chosen script goes to send, or
 * the message is paused and kept in held_ until releaseHeld or the destructor lets it go. Requests
 * are served from the GLib main loop, so a caller has to keep that loop running.
 */
#include "fake_model_server.h"

#include <stdexcept>
#include <utility>

namespace fake {

namespace {

std::string errorBody(const std::string& message) {
  return json{{"error", {{"message", message}, {"type", "invalid_request_error"}}}}.dump();
}

// What a real server refuses before any model runs; empty when the request is fine.
ModelServer::Script refusal(const RecordedRequest& r, const std::string& requiredKey) {
  // The checks run from path to method to key to body, and the first failure decides: a GET for an
  // unknown path is a 404, not a 405. Status 0 is the sign for "nothing to refuse" that handle
  // tests.
  ModelServer::Script s;
  const std::string tail = "/chat/completions";
  // The length test comes first because the subtraction is unsigned. For "/v1/chat/completions",
  // 20 characters less the 17 of the tail start the comparison at 3, so the base path may be
  // anything.
  if (r.path.size() < tail.size() || r.path.compare(r.path.size() - tail.size(), tail.size(), tail) != 0) {
    s.status = 404;
    s.body = errorBody("not found: " + r.path);
  } else if (r.method != "POST") {
    s.status = 405;
    s.body = errorBody("method not allowed");
  } else if (!requiredKey.empty() && r.header("authorization") != "Bearer " + requiredKey) {
    s.status = 401;
    s.body = errorBody("invalid api key");
  } else {
    // With exceptions off, broken JSON yields a discarded value, which is_object rejects along
    // with arrays and scalars.
    const json body = json::parse(r.body, nullptr, false);
    const bool shaped = body.is_object() && body.contains("model") && body["model"].is_string() &&
                        body.contains("messages") && body["messages"].is_array() && !body["messages"].empty();
    // Only the start of the content type is compared, so "application/json; charset=utf-8" passes.
    if (!shaped || r.header("content-type").value_or("").rfind("application/json", 0) != 0) {
      s.status = 400;
      s.body = errorBody("a JSON body with model and messages is required");
    } else {
      s.status = 0;
    }
  }
  return s;
}

}  // namespace

ModelServer::ModelServer() {
  server_ = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(server_, nullptr, &ModelServer::onRequest, this, nullptr);
  GError* err = nullptr;
  if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
    const std::string what = err ? err->message : "listen failed";
    if (err) g_error_free(err);
    g_object_unref(server_);
    throw std::runtime_error("model server: " + what);
  }
  GSList* uris = soup_server_get_uris(server_);
  if (uris) port_ = static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  canned = [](const RecordedRequest&) { return answer("今天天气不错,适合出门吃碗面。"); };
}

ModelServer::~ModelServer() {
  for (SoupServerMessage* m : held_) {
    soup_server_message_set_status(m, 503, nullptr);
    soup_server_message_unpause(m);
    g_object_unref(m);
  }
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

std::string ModelServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

ModelServer::Script ModelServer::answer(const std::string& content) {
  Script s;
  s.body = json{{"id", "chatcmpl-1"}, {"object", "chat.completion"},
                {"choices", json::array({{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}},
                                          {"finish_reason", "stop"}}})}}
               .dump();
  return s;
}

ModelServer::Script ModelServer::raw(int status, std::string body, std::string contentType) {
  Script s;
  s.status = status;
  s.body = std::move(body);
  s.contentType = std::move(contentType);
  return s;
}

ModelServer::Script ModelServer::redirect(std::string to) {
  Script s = raw(302, "", "text/plain");
  s.location = std::move(to);
  return s;
}

ModelServer::Script ModelServer::hold() {
  Script s;
  s.hold = true;
  return s;
}

void ModelServer::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
  static_cast<ModelServer*>(self)->handle(msg);
}

void ModelServer::handle(SoupServerMessage* msg) {
  RecordedRequest r;
  r.method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  r.path = g_uri_get_path(uri);
  r.rawPath = r.path;
  if (const char* q = g_uri_get_query(uri)) r.rawQuery = q;
  SoupMessageHeadersIter it;
  soup_message_headers_iter_init(&it, soup_server_message_get_request_headers(msg));
  const char *name = nullptr, *value = nullptr;
  while (soup_message_headers_iter_next(&it, &name, &value)) r.headers.emplace_back(name, value);
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  GBytes* flat = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(flat, &size));
  r.body.assign(data ? data : "", size);
  g_bytes_unref(flat);
  requests_.push_back(r);
  // Requests sharing a kept-alive connection share a client port, so the set's size counts
  // connections: ports 5001, 5001 and 5002 make two.
  if (auto* from = soup_server_message_get_remote_address(msg); from && G_IS_INET_SOCKET_ADDRESS(from))
    clientPorts_.insert(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(from)));

  Script s = refusal(r, requiredKey);
  if (s.status == 0) {
    // A refused request does not get here, so it uses up no script.
    if (!scripts_.empty()) {
      s = scripts_.front();
      scripts_.pop_front();
    } else {
      s = canned(r);
    }
  }
  if (s.hold) {
    // Unless paused, libsoup would answer as soon as the handler returns; the extra reference
    // keeps the message valid while it is held.
    soup_server_message_pause(msg);
    held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(msg)));
    return;
  }
  send(msg, s);
}

void ModelServer::releaseHeld(const Script& s) {
  for (SoupServerMessage* m : std::exchange(held_, {})) {
    send(m, s);
    soup_server_message_unpause(m);
    g_object_unref(m);
  }
}

void ModelServer::send(SoupServerMessage* msg, const Script& s) {
  soup_server_message_set_status(msg, static_cast<guint>(s.status), nullptr);
  if (!s.location.empty())
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location", s.location.c_str());
  // libsoup writes after this returns, and the script may be a local of the caller, so the body is
  // copied.
  soup_server_message_set_response(msg, s.contentType.c_str(), SOUP_MEMORY_COPY, s.body.data(), s.body.size());
}

}  // namespace fake
