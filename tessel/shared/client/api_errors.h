// The errors of server calls. Every failure of a call reaches its caller as an
// ApiException: HTTP errors with their status and the server's Chinese message, everything
// else with status 0 and one of six fixed messages (friendly()). Its message is what a
// page shows: always Chinese, never a library's or a parser's text.
#pragma once

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "shared/models/format_error.h"

class ApiException : public std::exception {
 public:
  ApiException(int status, std::string message, std::optional<nlohmann::ordered_json> detail = std::nullopt,
               std::optional<int64_t> code = std::nullopt)
      : status(status), message(std::move(message)), detail(std::move(detail)), code(code) {}
  const char* what() const noexcept override { return message.c_str(); }

  int status;                            // 0 when no HTTP error status was received
  std::string message;                   // shown to the user unchanged (Chinese)
  std::optional<nlohmann::ordered_json> detail;  // the error body's `detail` object; for a reply of the
                                                 // wrong shape, the parser's text
  std::optional<int64_t> code;           // `detail.code` when it is an integer
  // The server's own text (a text `detail` or `detail.message`) as it came, for the flows
  // that read a signal in it ("captcha_required"); never shown: `message` is.
  std::string serverText;
};

namespace api_errors {

// The fixed messages, in the order the mapping tries them.
inline constexpr const char* kTimeout = "连接超时,换个网络或稍后再试";
inline constexpr const char* kNetwork = "网络好像断了,检查一下网络再试";
inline constexpr const char* kTls = "安全连接建立失败,换个网络再试";
inline constexpr const char* kClient = "网络不太顺,请稍后再试";
inline constexpr const char* kFormat = "返回内容读不出来,请稍后再试";
inline constexpr const char* kOther = "出了点问题,请稍后再试";
// A 401 whose server gave no Chinese text of its own.
inline constexpr const char* kSignedOut = "登录已过期,请重新登录";

// What went wrong below HTTP, decided from the GError's domain and code.
enum class Kind { Timeout, Socket, Tls, Client, Other };

class TransportError : public std::runtime_error {
 public:
  TransportError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  Kind kind;
};

// A deadline that passed; `what` says which wait it was.
TransportError timeout(const std::string& what);

// Any failure of a call as an ApiException (an ApiException passes unchanged).
// Cancelled is not a failure: callers of friendly() let it pass before asking.
ApiException friendly(std::exception_ptr error);

// The one text a page shows for any failure of a flow: an ApiException's message, or
// `fallback` for anything else (a FormatError, a std::exception of a library, ...), whose
// own text goes to debug output only. A page with a text of its own for the case passes
// it; otherwise the fixed "出了点问题,请稍后再试".
//   } catch (...) { snack(api_errors::messageOf(std::current_exception(), "发送失败")); }
std::string messageOf(std::exception_ptr error, const std::string& fallback = kOther);
// The same as messageOf; new code calls messageOf.
std::string textOf(std::exception_ptr error, const std::string& fallback);

// A reply of the wrong shape: status 0 and the fixed unexpected-content message for the
// page; `what` (which key, which index) goes to `detail` and debug output only.
ApiException badReply(const std::string& what);

// How an HTTP error reply is read: API calls keep `detail` and `code`; media uploads
// keep `detail` but no code; image uploads read only a text `detail`.
enum class ErrorBody { Request, Upload, Image };

// The ApiException of an HTTP error reply: "请求失败(<status>)" ("上传失败(<status>)"
// for uploads, kSignedOut for a 401) unless the body is a JSON object whose `detail` is a
// text (the message) or an object (kept as `detail`, with its text `message` and integer
// `code`). A server's text becomes the message only when it is written in Chinese (the
// user's language): an English one ("Invalid or expired token") goes to debug output.
ApiException fromErrorBody(int status, const std::string& body, ErrorBody style = ErrorBody::Request);

}  // namespace api_errors
