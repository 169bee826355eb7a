/*
 * Holds one process-wide set of server-supplied texts, FAQ entries, hidden keys, feature switches
 * and a licence number, and answers lookups from it. loadCached() fills copy, FAQ and hidden keys
 * from the preference store; refresh() later replaces them from the server's reply and writes them
 * back for the next launch. Feature switches and the licence number are not stored, so they start
 * empty in each process. The held values are reached through state(), and bump() raises the
 * counter behind changed() so that listeners know to look again. Parsing helpers throw on a wrong
 * shape, and both loaders catch that and log it.
 */
#include "shared/start/remote_copy.h"

#include <glib.h>

#include <stdexcept>

#include "runtime/prefs.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"
#include "shared/start/service_client.h"

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kCopyKey = "remote_copy_v1";
constexpr const char* kFaqKey = "remote_faq_v1";
constexpr const char* kHiddenKey = "remote_hidden_v1";

// A value as the server meant it as text: a string as it stands, anything else written out.
std::string textForm(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Gives the fallback for an absent or null key; a number or an object throws, unlike in
// textForm(), which would write it out.
std::string readText(const json& j, const char* key, std::string fallback) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw std::runtime_error(std::string("faq: `") + key + "` is not a text");
  return it->get<std::string>();
}

// Values need not be strings: {"a": 5, "b": true} becomes "5" and "true".
std::map<std::string, std::string> copyOf(const json& obj) {
  if (!obj.is_object()) throw std::runtime_error("copy is not an object");
  std::map<std::string, std::string> out;
  for (auto it = obj.begin(); it != obj.end(); ++it) out[it.key()] = textForm(it.value());
  return out;
}

std::vector<FaqItem> faqOf(const json& list) {
  if (!list.is_array()) throw std::runtime_error("faq is not a list");
  std::vector<FaqItem> out;
  for (const auto& e : list) out.push_back(FaqItem::fromJson(e));
  return out;
}

std::set<std::string> hiddenOf(const json& list) {
  if (!list.is_array()) throw std::runtime_error("hidden is not a list");
  std::set<std::string> out;
  for (const auto& e : list) out.insert(textForm(e));
  return out;
}

// The member under `key`, or null when it is absent.
const json& member(const json& obj, const char* key) {
  // Static, so the returned reference stays valid for an absent key; otherwise it points into
  // `obj`, which must outlive it.
  static const json none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

void bump() {
  auto& n = RemoteCopy::changed();
  n.set(n.value() + 1);
}

}  // namespace

FaqItem FaqItem::fromJson(const json& j) {
  if (!j.is_object()) throw std::runtime_error("faq: an item is not an object");
  return FaqItem{readText(j, "q", ""), readText(j, "a", ""), readText(j, "audience", "user")};
}

nlohmann::ordered_json FaqItem::toJson() const {
  nlohmann::ordered_json j;
  j["q"] = q;
  j["a"] = a;
  j["audience"] = audience;
  return j;
}

RemoteCopy::State& RemoteCopy::state() {
  static State s;
  return s;
}

Notifier<int>& RemoteCopy::changed() {
  static Notifier<int> n(0);
  return n;
}

void RemoteCopy::loadCached() {
  prefs::Store& store = prefs::instance();
  State& s = state();
  try {
    // Each part is assigned only after it has parsed completely, so a broken value leaves its
    // member as it was and skips those after it.
    if (auto text = store.getString(kCopyKey)) s.copy = copyOf(json::parse(*text));
    if (auto text = store.getString(kFaqKey)) s.faq = faqOf(json::parse(*text));
    const auto hidden = store.getStringList(kHiddenKey).value_or(prefs::StringList{});
    s.hidden = std::set<std::string>(hidden.begin(), hidden.end());
  } catch (const std::exception& e) {
    g_debug("remote copy: the stored copy could not be read: %s", e.what());
  }
}

Task<void> RemoteCopy::refresh(ApiClient& client) {
  ApiClient api = service_client::of(client);  // before the first suspension
  try {
    const json reply = co_await api.platformConfig();
    const json& copyJ = member(reply, "copy");
    const json& faqJ = member(reply, "faq");
    // Copy, FAQ and rev are all checked before the state is touched, so a malformed one leaves
    // everything as it was.
    auto newCopy = copyJ.is_null() ? std::map<std::string, std::string>{} : copyOf(copyJ);
    auto newFaq = faqJ.is_null() ? std::vector<FaqItem>{} : faqOf(faqJ);
    const json& rev = member(reply, "rev");
    if (!rev.is_null() && !rev.is_string()) throw std::runtime_error("rev is not a text");

    State& s = state();
    if (const json& lic = member(reply, "licenses"); lic.is_object()) {
      const json& av = member(lic, "av");
      // A licenses object without `av` clears the number; without that object the former number
      // stays.
      s.avLicense = av.is_null() ? "" : text::trimmedAscii(textForm(av));
    }
    if (const json& f = member(reply, "features"); f.is_object()) {
      std::map<std::string, bool> features;
      // Anything but a JSON true counts as off: {"x": 1} switches x off, while a key left out of
      // the new map is on again through feature().
      for (auto it = f.begin(); it != f.end(); ++it) features[it.key()] = it.value().is_boolean() && it.value().get<bool>();
      s.features = std::move(features);
    }

    prefs::Store& store = prefs::instance();
    const json& hiddenJ = member(reply, "hidden");
    // Absent means nothing is hidden, so a reply without the key shows everything again. This is
    // applied even when copy and FAQ are both empty.
    auto newHidden = hiddenJ.is_null() ? std::set<std::string>{} : hiddenOf(hiddenJ);
    if (newHidden != s.hidden) {
      s.hidden = std::move(newHidden);
      store.setStringList(kHiddenKey, prefs::StringList(s.hidden.begin(), s.hidden.end()));
      bump();
    }

    // An empty reply never erases what an earlier launch stored.
    if (newCopy.empty() && newFaq.empty()) co_return;
    // Compared before the move below gives newCopy away.
    const bool copyChanged = newCopy != s.copy;
    s.copy = std::move(newCopy);
    s.faq = std::move(newFaq);
    nlohmann::ordered_json faqOut = nlohmann::ordered_json::array();
    for (const auto& item : s.faq) faqOut.push_back(item.toJson());
    store.setString(kCopyKey, json(s.copy).dump());
    store.setString(kFaqKey, faqOut.dump());
    if (copyChanged) bump();
  } catch (const std::exception& e) {
    g_debug("remote copy: refresh failed: %s", e.what());
  }
}

std::string RemoteCopy::text(const std::string& key, const std::string& fallback) {
  const auto& copy = state().copy;
  auto it = copy.find(key);
  return it == copy.end() ? fallback : it->second;
}

bool RemoteCopy::feature(const std::string& key) {
  const auto& f = state().features;
  auto it = f.find(key);
  return it == f.end() || it->second;
}

bool RemoteCopy::shown(const std::string& key) { return !state().hidden.contains(key); }

std::vector<FaqItem> RemoteCopy::faq(const std::vector<FaqItem>& builtIn) {
  const auto& f = state().faq;
  return f.empty() ? builtIn : f;
}

const std::string& RemoteCopy::avLicense() { return state().avLicense; }

#ifdef KV_TEST_HOOKS
void RemoteCopy::resetForTests() {
  state() = State{};
  changed().set(0);
}
#endif
