/*
 * Turns failures into an ApiException or a text for the page. An HTTP error reply goes through
 * fromErrorBody(), which picks the message from the status and the JSON body; an exception goes
 * through friendly(), which picks a fixed message by its type. Server text reaches the message
 * only after the Han check in shownText().
 */
#include "shared/client/api_errors.h"

#include <glib.h>

#include "shared/client/url_build.h"

namespace api_errors {

TransportError timeout(const std::string& what) { return TransportError(Kind::Timeout, what); }

// The error must not be null, since it is rethrown to find its type. A TransportError gets the
// fallback here, not kTimeout or kNetwork; those texts appear only if friendly() converted it
// first.
std::string messageOf(std::exception_ptr error, const std::string& fallback) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.message;
  } catch (const std::exception& e) {
    // A parser's or the library's own text is for developers, never for the page.
    g_debug("a failure shown as \"%s\": %s", fallback.c_str(), e.what());
    return fallback;
  } catch (...) {
    return fallback;
  }
}

std::string textOf(std::exception_ptr error, const std::string& fallback) {
  return messageOf(std::move(error), fallback);
}

// Rethrows the error to sort it by type. What no handler names leaves the empty last one and ends
// as kOther, as a cancellation without a handler of its own would.
ApiException friendly(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e;
  } catch (const TransportError& e) {
    switch (e.kind) {
      case Kind::Timeout:
        return ApiException(0, kTimeout);
      case Kind::Socket:
        return ApiException(0, kNetwork);
      case Kind::Tls:
        return ApiException(0, kTls);
      case Kind::Client:
        return ApiException(0, kClient);
      case Kind::Other:
        return ApiException(0, kOther);
    }
  } catch (const FormatError& e) {
    return badReply(e.what());
  } catch (const nlohmann::json::exception& e) {
    return badReply(e.what());
  } catch (const url_build::BadSegment& e) {
    return badReply(e.what());
  } catch (...) {
  }
  return ApiException(0, kOther);
}

ApiException badReply(const std::string& what) {
  g_debug("unexpected reply: %s", what.c_str());
  return ApiException(0, kFormat, nlohmann::ordered_json(what));
}

namespace {

// Written for the user: at least one Han character. The server speaks Chinese to users;
// its English texts are for developers.
bool readsAsChinese(const std::string& text) {
  // The walk below relies on valid UTF-8. Validation with an explicit length also refuses embedded
  // NUL bytes, so stopping at the NUL covers the whole text.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    if (g_unichar_get_script(g_utf8_get_char(p)) == G_UNICODE_SCRIPT_HAN) return true;
  }
  return false;
}

// The server's text when it is one for the user, else `fallback`.
std::string shownText(const std::string& server, const std::string& fallback) {
  if (readsAsChinese(server)) return server;
  g_debug("a server error shown as \"%s\": %s", fallback.c_str(), server.c_str());
  return fallback;
}

}  // namespace

ApiException fromErrorBody(int status, const std::string& body, ErrorBody style) {
  const std::string fallback =
      status == 401 ? kSignedOut
                    : (style == ErrorBody::Request ? "请求失败(" : "上传失败(") + std::to_string(status) + ")";
  std::string message = fallback;
  // Parsing without exceptions yields a discarded value for a body that is not JSON, which is no
  // object: a 502 with an HTML page becomes "请求失败(502)".
  const auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!parsed.is_object()) return ApiException(status, message);
  const auto it = parsed.find("detail");
  if (it == parsed.end()) return ApiException(status, message);
  if (it->is_string()) {
    // A 400 with the detail "captcha_required" shows "请求失败(400)", while serverText keeps the
    // original word for the caller to test.
    ApiException e(status, shownText(it->get<std::string>(), fallback));
    e.serverText = it->get<std::string>();
    return e;
  }
  if (!it->is_object() || style == ErrorBody::Image) return ApiException(status, message);
  std::optional<int64_t> code;
  std::string server;
  if (auto m = it->find("message"); m != it->end() && m->is_string()) {
    server = m->get<std::string>();
    message = shownText(server, fallback);
  }
  // A code sent as text ("7") or as a fraction is left out, but the detail object still carries
  // it.
  if (auto c = it->find("code"); style == ErrorBody::Request && c != it->end() && c->is_number_integer()) {
    code = c->get<int64_t>();
  }
  ApiException e(status, message, *it, code);
  e.serverText = std::move(server);
  return e;
}

}  // namespace api_errors
