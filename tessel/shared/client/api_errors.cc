#include "shared/client/api_errors.h"

#include <libsoup/soup.h>

#include "shared/client/url_build.h"

namespace api_errors {

Kind classify(const GError* error) {
  if (!error) return Kind::Other;
  if (error->domain == G_RESOLVER_ERROR) return Kind::Socket;
  if (error->domain == G_TLS_ERROR) return Kind::Tls;
  if (error->domain == SOUP_SESSION_ERROR) return Kind::Client;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_TIMED_OUT:
        return Kind::Timeout;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_ADDRESS_IN_USE:
      case G_IO_ERROR_PROXY_FAILED:
        return Kind::Socket;
      default:
        // Closed before the head, aborted, partial input: the HTTP exchange failed.
        return Kind::Client;
    }
  }
  return Kind::Other;
}

TransportError fromGError(const GError* error) {
  return TransportError(classify(error), error && error->message ? error->message : "transport error");
}

TransportError timeout(const std::string& what) { return TransportError(Kind::Timeout, what); }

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
  } catch (const FormatError&) {
    return ApiException(0, kFormat);
  } catch (const nlohmann::json::exception&) {
    return ApiException(0, kFormat);
  } catch (const url_build::BadSegment&) {
    return ApiException(0, kFormat);
  } catch (...) {
  }
  return ApiException(0, kOther);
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
