/*
 * Turns a browser-style list of ICE servers into one STUN address and a list of TURN addresses
 * that carry their credentials inside the URL. Each URL is cut at its first colon into scheme and
 * rest, the query is set aside, and the host is checked and given a port before the pieces are
 * joined again. An entry or URL that does not fit is passed over by itself, so the rest of the
 * list still counts.
 */
#include "webrtc/ice_servers.h"

#include <glib.h>

#include <cstdlib>

namespace ice_servers {
namespace {

// User name and password end up between "//", ":" and "@", so reserved characters in them must be
// percent-encoded: "a:b@c" becomes "a%3Ab%40c".
std::string escape(const std::string& s) {
  gchar* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
  std::string out = e;
  g_free(e);
  return out;
}

// "host", "host:port", "[v6]" or "[v6]:port"; empty when malformed.
std::string hostPort(const std::string& s, const char* defaultPort) {
  if (s.empty()) return {};
  std::string host = s, port;
  if (s.front() == '[') {
    const auto close = s.find(']');
    if (close == std::string::npos) return {};
    host = s.substr(0, close + 1);
    const std::string rest = s.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return {};
      port = rest.substr(1);
    }
  } else if (const auto colon = s.rfind(':'); colon != std::string::npos) {
    // The last colon splits, so "fe80::1" gives host "fe80:" and port "1"; the colon left in the
    // host is how the next check knows it.
    host = s.substr(0, colon);
    port = s.substr(colon + 1);
    if (host.find(':') != std::string::npos) return {};  // bare IPv6 needs brackets
  }
  if (host.empty() || host == "[]") return {};
  // A trailing colon counts as no port: "host:" gets the default too.
  if (port.empty()) port = defaultPort;
  for (char c : port)
    if (!g_ascii_isdigit(c)) return {};
  const long n = std::strtol(port.c_str(), nullptr, 10);
  // The length test also refuses zero-padded text such as "003478", whose value alone would be in
  // range.
  if (port.size() > 5 || n < 1 || n > 65535) return {};
  return host + ":" + port;
}

std::vector<std::string> urlsOf(const nlohmann::json& entry) {
  std::vector<std::string> out;
  const auto add = [&](const nlohmann::json& v) {
    if (v.is_string()) out.push_back(v.get<std::string>());
    else if (v.is_array())
      for (const auto& u : v)
        if (u.is_string()) out.push_back(u.get<std::string>());
  };
  // "urls" wins whenever it is present, even if it holds no text.
  if (entry.contains("urls")) add(entry["urls"]);
  else if (entry.contains("url")) add(entry["url"]);
  return out;
}

std::string textOf(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Translated translate(const nlohmann::json& iceServers) {
  Translated out;
  if (!iceServers.is_array()) return out;
  for (const auto& entry : iceServers) {
    if (!entry.is_object()) continue;
    const std::string user = textOf(entry, "username"), credential = textOf(entry, "credential");
    for (const std::string& url : urlsOf(entry)) {
      const auto colon = url.find(':');
      if (colon == std::string::npos) continue;
      std::string scheme = url.substr(0, colon);
      for (char& c : scheme) c = g_ascii_tolower(c);
      std::string rest = url.substr(colon + 1);
      std::string query;
      if (const auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q);
        rest = rest.substr(0, q);
      }
      if (scheme == "stun") {
        const std::string hp = hostPort(rest, "3478");
        // A malformed STUN URL leaves the place free for the next one.
        if (!out.stun && !hp.empty() && query.empty()) out.stun = "stun://" + hp;
      } else if (scheme == "turn" || scheme == "turns") {
        const std::string hp = hostPort(rest, scheme == "turn" ? "3478" : "5349");
        if (hp.empty() || user.empty() || credential.empty()) continue;
        out.turn.push_back(scheme + "://" + escape(user) + ":" + escape(credential) + "@" + hp + query);
      }
    }
  }
  return out;
}

}  // namespace ice_servers
