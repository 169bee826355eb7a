/*
 * Sends one HTTP request through libsoup's asynchronous calls and makes it look synchronous to the
 * test. A Call record on the stack of run() collects the outcome while callbacks pass it along:
 * the head arrives first, then one read after another until the end of the body or an error. Both
 * endings set done, which stops the main loop. The record has to outlive the callbacks that point
 * to it.
 */
#include "raw_client_fixture.h"

#include "support/main_loop.h"

namespace raw_client {
namespace {

struct Call {
  Result result;
  SoupMessage* msg = nullptr;
  GInputStream* stream = nullptr;
  gint64 start = 0;
  bool done = false;
  std::string peerPem;

  // The monotonic clock counts microseconds, so dividing by 1000.0 gives milliseconds with their
  // fraction.
  double sinceStart() const { return (g_get_monotonic_time() - start) / 1000.0; }
  // Takes over the error and frees it after copying its fields.
  void fail(GError* err) {
    result.errorDomain = err->domain;
    result.errorCode = err->code;
    result.errorMessage = err->message;
    g_error_free(err);
    finish();
  }
  void finish() {
    result.endMs = sinceStart();
    done = true;
  }
};

void readNext(Call* call);

void onRead(GObject* source, GAsyncResult* res, gpointer data) {
  auto* call = static_cast<Call*>(data);
  GError* err = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &err);
  if (bytes == nullptr) return call->fail(err);
  gsize len = 0;
  const char* d = static_cast<const char*>(g_bytes_get_data(bytes, &len));
  // An empty block is how GIO reports the end of the stream, while an error comes back as null.
  if (len == 0) {
    g_bytes_unref(bytes);
    call->result.bodyComplete = true;
    return call->finish();
  }
  call->result.body.append(d, len);
  // Counts reads that returned data, which need not match HTTP chunks or the pieces the server
  // wrote.
  call->result.chunks++;
  g_bytes_unref(bytes);
  readNext(call);
}

void readNext(Call* call) { g_input_stream_read_bytes_async(call->stream, 65536, G_PRIORITY_DEFAULT, nullptr, onRead, call); }

void onSent(GObject* source, GAsyncResult* res, gpointer data) {
  auto* call = static_cast<Call*>(data);
  GError* err = nullptr;
  call->stream = soup_session_send_finish(SOUP_SESSION(source), res, &err);
  // No stream means the exchange broke before a head came. An HTTP status such as 404 or 503 does
  // not end here; it counts as a normal reply.
  if (call->stream == nullptr) return call->fail(err);
  call->result.gotHead = true;
  call->result.headMs = call->sinceStart();
  call->result.status = static_cast<int>(soup_message_get_status(call->msg));
  soup_message_headers_foreach(
      soup_message_get_response_headers(call->msg),
      [](const char* n, const char* v, gpointer d) { static_cast<fake::Headers*>(d)->emplace_back(n, v); },
      &call->result.headers);
  if (GTlsCertificate* cert = soup_message_get_tls_peer_certificate(call->msg)) {
    gchar* pem = nullptr;
    g_object_get(cert, "certificate-pem", &pem, nullptr);
    call->peerPem = pem ? pem : "";
    g_free(pem);
  }
  readNext(call);
}

Call run(const std::string& method, const std::string& url, const std::string& body, const fake::Headers& headers,
         Options options) {
  Call call;
  // Zero switches off libsoup's own timeouts, so a reply held back on purpose does not turn into a
  // timeout error. The 15-second limit below takes their place.
  SoupSession* session = soup_session_new_with_options("timeout", 0, "idle-timeout", 0, nullptr);
  call.msg = soup_message_new(method.c_str(), url.c_str());
  if (call.msg == nullptr) throw std::invalid_argument("bad url " + url);
  for (const auto& [k, v] : headers) soup_message_headers_replace(soup_message_get_request_headers(call.msg), k.c_str(), v.c_str());
  if (!body.empty()) {
    GBytes* b = g_bytes_new(body.data(), body.size());
    // Set after the caller's headers, so application/json replaces a Content-Type given there.
    soup_message_set_request_body_from_bytes(call.msg, "application/json", b);
    g_bytes_unref(b);
  }
  if (options.acceptAnyCertificate)
    g_signal_connect(call.msg, "accept-certificate",
                     G_CALLBACK(+[](SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) { return TRUE; }), nullptr);
  call.start = g_get_monotonic_time();
  soup_session_send_async(session, call.msg, G_PRIORITY_DEFAULT, nullptr, onSent, &call);
  const bool finished = test_loop::runUntil([&] { return call.done; }, std::chrono::seconds(15));
  // Cancels a request that is still running; its callback then reports an error, which sets done.
  soup_session_abort(session);
  // Let the cancelled callbacks run while `call` is still alive.
  if (!finished) test_loop::runUntil([&] { return call.done; }, std::chrono::seconds(2));
  if (call.stream) g_object_unref(call.stream);
  g_object_unref(call.msg);
  g_object_unref(session);
  // Thrown after the objects are released, so a timeout leaks none of them.
  if (!finished) throw std::runtime_error("raw_client: no outcome within 15 s for " + url);
  return call;
}

}  // namespace

Result fetch(const std::string& method, const std::string& url, const std::string& body, const fake::Headers& headers,
             Options options) {
  return run(method, url, body, headers, options).result;
}

std::string peerCertificatePem(const std::string& url) {
  // Accepting the certificate lets the exchange get as far as onSent, where the PEM is copied.
  return run("GET", url, "", {}, Options{.acceptAnyCertificate = true}).peerPem;
}

}  // namespace raw_client
