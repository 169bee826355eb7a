// Reading the two texts QR login leans on: a scanned login link of a desktop or web
// sign-in, and the login-device claim of this device's session token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qr_login {

// The session id of a login link (http or https, one of the service's hosts, the path
// "/l/<id>"); none for anything else.
std::optional<std::string> loginSidOf(const std::string& text);

// The "ld" claim of a three-part session token; none when it has none or is no such token.
// Only this device's own choice reads the unsigned payload; nothing is trusted by it.
std::optional<int64_t> loginDeviceOfToken(const std::optional<std::string>& token);

// "M 月 D 日 HH:MM" in local time; "" when the text is no time.
std::string monthDayTime(const std::string& iso);

}  // namespace qr_login
