#include "shared/client/api_errors.h"

#include <glib.h>

#include "shared/client/url_build.h"

namespace api_errors {

TransportError timeout(const std::string& what) { return TransportError(Kind::Timeout, what); }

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
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.message;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return fallback;
  }
}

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

ApiException fromErrorBody(int status, const std::string& body, ErrorBody style) {
  std::string message =
      (style == ErrorBody::Request ? "请求失败(" : "上传失败(") + std::to_string(status) + ")";
  const auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!parsed.is_object()) return ApiException(status, message);
  const auto it = parsed.find("detail");
  if (it == parsed.end()) return ApiException(status, message);
  if (it->is_string()) return ApiException(status, it->get<std::string>());
  if (!it->is_object() || style == ErrorBody::Image) return ApiException(status, message);
  std::optional<int64_t> code;
  if (auto m = it->find("message"); m != it->end() && m->is_string()) message = m->get<std::string>();
  if (auto c = it->find("code"); style == ErrorBody::Request && c != it->end() && c->is_number_integer()) {
    code = c->get<int64_t>();
  }
  return ApiException(status, message, *it, code);
}

}  // namespace api_errors
