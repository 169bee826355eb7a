/*
 * Loads, saves and uses the settings of a chat-completions server. Address and model name go into
 * preferences as JSON, while the key goes to the secret storage, or stays in process memory where
 * there is none. complete() builds the request body and hands it to send(), which runs the
 * exchange under one deadline, checks the reply step by step and turns faults into a Completion
 * with an error text. The text helpers at the end tidy an answer for posting and shorten or decode
 * a reply for an error message.
 */
#include "app/ai/local_model.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "runtime/cancel_scope.h"
#include "runtime/prefs.h"
#include "runtime/secrets.h"
#include "runtime/text.h"
#include "runtime/timer.h"
#include "shared/client/api_errors.h"
#include "shared/client/soup_io.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kKeyField = "api_key";
// This limit and the next count UTF-16 units, not bytes: a common Chinese character is one unit
// but three bytes in UTF-8.
constexpr size_t kCleanLimit = 400;
constexpr size_t kHeadLimit = 120;
constexpr const char* kNoAnswer = "本机模型 90 秒没有回话";

// The key for this run where no Secret Service answers: nothing is written then.
std::string& runKey() {
  static std::string key;
  return key;
}

// Our own texts: a reply's fault is shown as it is; a preference that cannot be read is
// told in one, never by the text itself, which may hold an old key.
struct ModelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the page shows for a failure of the exchange: never the library's own text.
std::string transportText(const api_errors::TransportError& e) {
  switch (e.kind) {
    case api_errors::Kind::Timeout:
      return kNoAnswer;
    case api_errors::Kind::Socket:
      return "连不上本机模型,看看地址对不对、它开着没有";
    case api_errors::Kind::Tls:
      return "和本机模型建不起安全连接";
    case api_errors::Kind::Client:
    case api_errors::Kind::Other:
      break;
  }
  return "和本机模型的连接断了";
}

// A missing or null member reads as empty, but one of another type throws, so a number in place of
// a text is reported and not taken for "not set". Serves both the stored settings and the server's
// replies.
std::string member(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return "";
  if (!it->is_string()) throw ModelError(std::string("\"") + key + "\" 不是文本");
  return it->get<std::string>();
}

std::string storedKey() {
  const auto item = secrets::read(LocalModel::kPrefKey);
  if (!item) return "";
  auto it = item->find(kKeyField);
  return it == item->end() ? "" : it->second;
}

// `oldKey` is given only when the key has to stay in the preference; with nullopt the text written
// has no key member, which is how an old one gets removed.
std::string settingsText(const LocalModel& m, const std::optional<std::string>& oldKey) {
  ordered_json o{{"endpoint", m.endpoint()}, {"model", m.model()}};
  if (oldKey) o[kKeyField] = *oldKey;
  return o.dump();
}

// Made on the first call and kept for the life of the process, so connections can be reused
// between requests. Timeout 0 turns off libsoup's own socket timeout and leaves the deadline to
// send(); a slow model may be silent for long.
SoupSession* modelSession() {
  // Its own session: nothing of the service's client (bearer, headers) rides along.
  static SoupSession* session = soup_session_new_with_options("timeout", 0, nullptr);
  return session;
}

struct MessageUnref {
  void operator()(SoupMessage* m) const { g_object_unref(m); }
};

// Gives "" when the reply declares no charset, which _utf8() takes as Latin-1. The parameter table
// belongs to the caller, hence the destroy, and the value is copied out before it.
std::string charsetOf(SoupMessage* msg) {
  GHashTable* params = nullptr;
  soup_message_headers_get_content_type(soup_message_get_response_headers(msg), &params);
  std::string out;
  if (params) {
    if (auto* cs = static_cast<const char*>(g_hash_table_lookup(params, "charset"))) out = cs;
    g_hash_table_destroy(params);
  }
  return out;
}

// Walks choices[0].message.content: {"choices":[{"message":{"content":"hi"}}]} gives "hi". A
// missing message or content gives "", which send() reports as an empty answer. Missing or empty
// choices throw with the head of the body instead, because servers often put their error text
// there.
std::string firstContent(const json& reply, const std::string& body) {
  if (!reply.is_object()) throw ModelError("回复不是 JSON 对象");
  auto choices = reply.find("choices");
  if (choices == reply.end() || choices->is_null() || (choices->is_array() && choices->empty()))
    throw ModelError("模型回的形状不对:" + LocalModel::_head(body));
  if (!choices->is_array()) throw ModelError("\"choices\" 不是列表");
  const json& first = choices->front();
  if (!first.is_object()) throw ModelError("\"choices\" 的第一项不是对象");
  auto message = first.find("message");
  if (message == first.end() || message->is_null()) return "";
  if (!message->is_object()) throw ModelError("\"message\" 不是对象");
  return member(*message, "content");
}

// Everything arrives by value: the caller builds the body before the first suspension.
Task<Completion> send(std::string url, std::string apiKey, std::string body) {
  try {
    g_autoptr(GError) err = nullptr;
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &err);
    if (!uri) throw ModelError("地址不对:" + url);
    std::unique_ptr<SoupMessage, MessageUnref> msg(soup_message_new_from_uri("POST", uri));
    g_uri_unref(uri);
    if (!msg) throw ModelError("地址不对:" + url);
    // A redirect could carry the key to another host. The request changes nothing on the
    // model server, so it may go on a kept connection: libsoup opens a new one for
    // every POST otherwise.
    soup_message_add_flags(msg.get(), static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_IDEMPOTENT));
    if (!apiKey.empty())
      soup_message_headers_replace(soup_message_get_request_headers(msg.get()), "Authorization",
                                   ("Bearer " + apiKey).c_str());
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_io::setBody(msg.get(), "application/json", bytes);
    g_bytes_unref(bytes);

    // One deadline for the whole exchange; the head limit is only a backstop behind it.
    GCancellable* cancel = g_cancellable_new();
    // Tells our own deadline from other failures: both end the exchange with an exception, but
    // only the deadline sets this flag.
    auto late = std::make_shared<bool>(false);
    timer::Handle deadline = timer::after(LocalModel::kTimeout, [cancel, late] {
      *late = true;
      g_cancellable_cancel(cancel);
    });
    std::optional<soup_io::Reply> reply;
    std::exception_ptr failed;
    // The exception is kept and not handled here, so that the timer and the cancellable are
    // released on both paths. The timer must go first: its callback holds the bare `cancel`
    // pointer, which the unref below may free.
    try {
      reply = co_await soup_io::exchange(modelSession(), msg.get(), LocalModel::kTimeout + std::chrono::seconds(1),
                                         std::nullopt, cancel);
    } catch (...) {
      failed = std::current_exception();
    }
    deadline.cancel();
    g_object_unref(cancel);
    // Checked before `failed`, or the user would read about a broken connection. The exchange
    // itself gets 91 s against the timer's 90, so the timer comes first.
    if (*late) co_return Completion{kNoAnswer, ""};
    if (failed) std::rethrow_exception(failed);

    // An error body is only shown, so it is decoded leniently and cut. A body with status 200 has
    // to be strict UTF-8, as its text is meant to be posted.
    if (reply->status != 200)
      co_return Completion{"HTTP " + std::to_string(reply->status) + " " +
                               LocalModel::_head(LocalModel::_utf8(reply->body, charsetOf(msg.get()))),
                           ""};
    if (!g_utf8_validate(reply->body.data(), static_cast<gssize>(reply->body.size()), nullptr))
      throw ModelError("回复不是 UTF-8");
    // With exceptions off, a parse failure comes back as a discarded value, and the user gets our
    // own text for it.
    const json parsed = json::parse(reply->body, nullptr, false);
    if (parsed.is_discarded()) throw ModelError("回复不是 JSON");
    const std::string text = LocalModel::clean(firstContent(parsed, reply->body));
    // Tested after clean(), so an answer of blanks alone counts as empty too. Callers can rely on
    // it: an empty `text` comes with an `error`.
    if (text.empty()) co_return Completion{"模型回了空", ""};
    co_return Completion{"", text};
  } catch (const ModelError& e) {
    // This handler has to stand before the one for std::exception, its base class, or our own
    // texts would be lost to the general message at the end.
    co_return Completion{e.what(), ""};
  } catch (const api_errors::TransportError& e) {
    g_debug("本机模型:%s", e.what());
    co_return Completion{transportText(e), ""};
  } catch (const std::exception& e) {
    g_debug("本机模型:%s", e.what());
  } catch (...) {
  }
  co_return Completion{"出了点问题", ""};
}

}  // namespace

LocalModel::LocalModel(std::string_view endpoint, std::string_view model, std::string apiKey)
    : endpoint_(text::trim(endpoint)), model_(text::trim(model)), apiKey_(std::move(apiKey)) {}

Task<LocalModel> LocalModel::load(prefs::Store& prefs) {
  try {
    const std::optional<std::string> stored = prefs.getString(kPrefKey);
    if (!stored || stored->empty()) co_return LocalModel{};
    const json o = json::parse(*stored, nullptr, false);
    if (o.is_discarded()) throw ModelError("不是 JSON");
    if (!o.is_object()) throw ModelError("不是 JSON 对象");
    const std::string endpoint = member(o, "endpoint"), model = member(o, "model");
    std::optional<std::string> oldKey;
    if (o.contains(kKeyField) && !o[kKeyField].is_null()) oldKey = member(o, kKeyField);
    LocalModel out(endpoint, model, "");
    if (!secrets::secureAvailable()) {
      // Nowhere safe to move it: the old member stays where it is, nothing is lost.
      out.apiKey_ = oldKey ? *oldKey : runKey();
      co_return out;
    }
    if (oldKey && !oldKey->empty()) {
      // The plain member is removed only after the secret storage has taken the key. If that write
      // fails the preference stays as it was, and the next load() tries the move again.
      if (secrets::writeSecure(kPrefKey, {{kKeyField, *oldKey}})) prefs.setString(kPrefKey, settingsText(out, std::nullopt));
      out.apiKey_ = *oldKey;
      co_return out;
    }
    // An empty old member moves nothing: the stored key, if any, stays the key.
    if (oldKey) prefs.setString(kPrefKey, settingsText(out, std::nullopt));
    out.apiKey_ = storedKey();
    co_return out;
  } catch (const ModelError& e) {
    g_debug("读本机模型配置失败:%s", e.what());
  } catch (const std::exception&) {
    g_debug("读本机模型配置失败:%s", "读不出来");
  }
  co_return LocalModel{};
}

Task<void> LocalModel::save(prefs::Store& prefs) const {
  std::optional<std::string> keepOld;
  if (secrets::secureAvailable()) {
    // An empty key deletes the stored entry; left in place, it would come back through storedKey()
    // at the next load().
    const bool stored = apiKey_.empty() ? secrets::remove(kPrefKey)
                                        : secrets::writeSecure(kPrefKey, {{kKeyField, apiKey_}});
    if (!stored) g_debug("本机模型的密钥没存上");
  } else {
    // Set even when the key is empty, so that clearing it also clears the copy load() falls back
    // on.
    runKey() = apiKey_;
    // An old member holding this same key stays (it is not written anew): nothing lost.
    const json old = json::parse(prefs.getString(kPrefKey).value_or(""), nullptr, false);
    if (old.is_object() && old.contains(kKeyField) && old[kKeyField].is_string() &&
        old[kKeyField].get<std::string>() == apiKey_ && !apiKey_.empty())
      keepOld = apiKey_;
  }
  // The preference is written whole. Without secret storage, a changed key therefore drops the old
  // member, and the new key lasts only as long as the process.
  if (!prefs.setString(kPrefKey, settingsText(*this, keepOld))) g_debug("本机模型配置没存上");
  co_return;
}

// Not a coroutine itself: the body is built during the call and send() gets copies, so the model
// object need not outlive the returned task. The early exits wrap a finished Completion in a tiny
// coroutine to return the same type.
Task<Completion> LocalModel::complete(std::string prompt, std::string system) const {
  if (!ok()) return [](Completion c) -> Task<Completion> { co_return c; }(Completion{"还没填本机模型的地址和模型名", ""});
  try {
    std::string base = endpoint_;
    // Keeps a base typed with a final slash from giving a double one: ".../v1/" and ".../v1" both
    // become ".../v1/chat/completions".
    if (!base.empty() && base.back() == '/') base.pop_back();
    ordered_json messages = ordered_json::array();
    if (!system.empty()) messages.push_back(ordered_json{{"role", "system"}, {"content", system}});
    messages.push_back(ordered_json{{"role", "user"}, {"content", prompt}});
    const ordered_json body{{"model", model_}, {"messages", messages}, {"max_tokens", 600}, {"temperature", 0.9}};
    return send(base + "/chat/completions", apiKey_, body.dump());
  } catch (const std::exception& e) {
    // Text that is not UTF-8 cannot be put into the body.
    g_debug("本机模型:%s", e.what());
    return [](Completion c) -> Task<Completion> { co_return c; }(Completion{"要问的话不是 UTF-8 文本", ""});
  }
}

// Strips quotation marks a model likes to put around its answer. The pairs are tried once each in
// the listed order, so “"hi"” loses both and gives hi, while "“hi”" loses only the straight ones.
// The minimum of 3 units keeps a lone mark from matching as both opening and closing, and leaves
// "" as it is.
std::string LocalModel::clean(std::string_view in) {
  std::string t = text::trim(in);
  static const std::pair<std::string_view, std::string_view> marks[] = {
      {"\u201c", "\u201d"}, {"\"", "\""}, {"\u300c", "\u300d"}};
  for (const auto& [open, close] : marks) {
    if (text::utf16Length(t) >= 3 && t.starts_with(open) && t.ends_with(close))
      t = text::trim(std::string_view(t).substr(open.size(), t.size() - open.size() - close.size()));
  }
  // Cut last: cutting first could take off the closing mark and leave the opening one behind.
  if (text::utf16Length(t) > kCleanLimit) t = text::substringUtf16(t, 0, kCleanLimit);
  return t;
}

std::string LocalModel::_head(std::string_view s) {
  if (text::utf16Length(s) <= kHeadLimit) return std::string(s);
  return text::substringUtf16(s, 0, kHeadLimit);
}

// Falls back in steps: valid UTF-8 wins over the declared charset, then comes conversion, and for
// an unknown charset or bytes that do not fit it, replacement characters. A lone byte 0xE9 with no
// charset becomes é.
std::string LocalModel::_utf8(const std::string& body, const std::string& charset) {
  if (g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) return body;
  const std::string from = charset.empty() ? "ISO-8859-1" : charset;
  gsize written = 0;
  g_autoptr(GError) err = nullptr;
  g_autofree char* out = g_convert(body.data(), static_cast<gssize>(body.size()), "UTF-8", from.c_str(), nullptr,
                                   &written, &err);
  if (out) return std::string(out, written);
  g_autofree char* valid = g_utf8_make_valid(body.data(), static_cast<gssize>(body.size()));
  return valid;
}
