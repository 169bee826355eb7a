#include "runtime/secrets.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <nlohmann/json.hpp>

#include "runtime/prefs.h"

namespace secrets {
namespace {

enum class Backend { Unknown, SecretService, Prefs };
Backend g_backend = Backend::Unknown;
bool g_forceFallback = false;
// The tests' stand-in for the Secret Service, when on.
std::optional<std::map<std::string, std::string>> g_memory;

// How long a Secret Service may take to answer the first probe.
constexpr int kProbeTimeoutMs = 1500;

const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.corvane.Secret",
      SECRET_SCHEMA_NONE,
      {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Pings the Secret Service on the session bus with a short timeout. Never starts a
// bus of its own (no autolaunch): without a session bus the answer is simply no.
bool serviceAnswers() {
  g_autoptr(GError) err = nullptr;
  g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!address || g_str_has_prefix(address, "autolaunch:")) return false;
  g_autoptr(GDBusConnection) conn = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  if (!conn) return false;
  // Ping also starts an activatable service.
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(conn, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                  "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                  kProbeTimeoutMs, nullptr, &err);
  return reply != nullptr;
}

Backend backend() {
  if (g_memory) return Backend::SecretService;
  if (g_forceFallback) return Backend::Prefs;
  if (g_backend == Backend::Unknown) g_backend = serviceAnswers() ? Backend::SecretService : Backend::Prefs;
  return g_backend;
}

std::string prefsKey(const std::string& name) { return "secret." + name; }

// The item's fields as one JSON object: one value, so the fields change together.
std::optional<std::string> encode(const Fields& fields) {
  try {
    return nlohmann::json(fields).dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<Fields> decode(const std::string& name, const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  Fields out;
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) {
      if (!v.is_string()) break;
      out[k] = v.get<std::string>();
    }
    if (out.size() == j.size()) return out;
  }
  g_warning("secrets: the item \"%s\" is unreadable; ignoring it", name.c_str());
  return std::nullopt;
}

namespace fallback {
std::optional<Fields> read(const std::string& name) {
  auto text = prefs::instance().getString(prefsKey(name));
  if (!text) return std::nullopt;
  return decode(name, *text);
}
bool write(const std::string& name, const std::string& text) {
  return prefs::instance().setString(prefsKey(name), text);
}
bool remove(const std::string& name) { return prefs::instance().remove(prefsKey(name)); }
}  // namespace fallback

namespace service {
void warn(const char* what, const std::string& name, const GError* err) {
  g_warning("secrets: %s \"%s\" failed: %s", what, name.c_str(), err ? err->message : "unknown error");
}

// nullopt: the lookup failed; an empty optional inside: no such item.
std::optional<std::optional<std::string>> read(const std::string& name) {
  if (g_memory) {
    auto it = g_memory->find(name);
    return it == g_memory->end() ? std::optional<std::string>{} : std::optional<std::string>{it->second};
  }
  g_autoptr(GError) err = nullptr;
  char* v = secret_password_lookup_sync(schema(), nullptr, &err, "name", name.c_str(), nullptr);
  if (err) {
    warn("reading", name, err);
    return std::nullopt;
  }
  if (!v) return std::optional<std::string>{};
  std::string out(v);
  secret_password_free(v);
  return std::optional<std::string>{std::move(out)};
}
bool write(const std::string& name, const std::string& text) {
  if (g_memory) {
    (*g_memory)[name] = text;
    return true;
  }
  g_autoptr(GError) err = nullptr;
  const std::string label = "Corvane: " + name;
  if (secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &err,
                                 "name", name.c_str(), nullptr))
    return true;
  warn("storing", name, err);
  return false;
}
bool remove(const std::string& name) {
  if (g_memory) {
    g_memory->erase(name);
    return true;
  }
  g_autoptr(GError) err = nullptr;
  secret_password_clear_sync(schema(), nullptr, &err, "name", name.c_str(), nullptr);
  if (!err) return true;
  warn("removing", name, err);
  return false;
}
}  // namespace service

}  // namespace

std::optional<Fields> read(const std::string& name) {
  if (backend() == Backend::Prefs) return fallback::read(name);
  auto found = service::read(name);
  if (!found) return std::nullopt;
  if (*found) return decode(name, **found);
  // Written while no service answered: move it into the service now.
  auto old = fallback::read(name);
  if (old) {
    if (auto text = encode(*old); text && service::write(name, *text)) fallback::remove(name);
  }
  return old;
}

bool write(const std::string& name, const Fields& fields) {
  auto text = encode(fields);
  if (!text) {
    g_warning("secrets: the item \"%s\" holds text that is not UTF-8; not stored", name.c_str());
    return false;
  }
  if (backend() == Backend::Prefs) return fallback::write(name, *text);
  if (!service::write(name, *text)) return false;
  // No copy may stay behind in the file once the service holds the item.
  if (prefs::instance().contains(prefsKey(name))) fallback::remove(name);
  return true;
}

bool remove(const std::string& name) {
  bool ok = fallback::remove(name);
  if (backend() == Backend::SecretService) ok = service::remove(name) && ok;
  return ok;
}

bool writeSecure(const std::string& name, const Fields& fields) {
  if (backend() != Backend::SecretService) return false;
  return write(name, fields);
}

bool secureAvailable() { return backend() == Backend::SecretService; }

std::string backendName() { return backend() == Backend::SecretService ? "secret-service" : "prefs"; }

void forceFallback(bool on) {
  g_forceFallback = on;
  // Turning it off asks the service again on next use.
  if (!on) g_backend = Backend::Unknown;
}

void useMemoryService(bool on) {
  if (on) g_memory.emplace();
  else g_memory.reset();
}

}  // namespace secrets
