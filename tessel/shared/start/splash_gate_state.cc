/*
 * Runs the timing of the start-up splash and keeps the operational one in the preference store.
 * start() arms the brand timer, lets takeStored() swap in a stored splash with its own duration,
 * and launches a refresh whose result serves only a later start. tick() merely lowers the shown
 * seconds; finish(), from a timer or a tap, ends the splash once. Config, picture and picture URL
 * lie under three keys, and a stored splash shows only when the first two are present and pass the
 * checks.
 */
#include "shared/start/splash_gate_state.h"

#include <glib.h>

#include <cmath>
#include <stdexcept>

#include "runtime/kv_clock.h"
#include "runtime/prefs.h"
#include "shared/models/iso_time.h"
#include "shared/start/plain_get.h"

namespace {

using Json = SplashGateState::Json;

std::string textOr(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : "";
}

// Standard Base64 with padding, nothing else (GLib's decoder skips what it does not know).
bool plainBase64(const std::string& s) {
  if (s.size() % 4 != 0) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool alphabet = g_ascii_isalnum(c) || c == '+' || c == '/';
    // "QQ==" passes, while "QQ=A" and "Q===" fail: padding may stand only in the last two places,
    // with nothing but padding after it.
    const bool padding = c == '=' && i + 2 >= s.size() && (i + 1 == s.size() || s[i + 1] == '=');
    if (!alphabet && !padding) return false;
  }
  return true;
}

std::string decodeBase64(const std::string& s) {
  gsize length = 0;
  guchar* raw = g_base64_decode(s.c_str(), &length);
  // Built with the explicit length, because picture bytes may contain zeros.
  std::string out(reinterpret_cast<const char*>(raw), length);
  g_free(raw);
  return out;
}

std::string encodeBase64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// Whole seconds of `countdown_seconds`, cut toward zero; the default when absent.
int countdownOf(const Json& cfg) {
  auto it = cfg.find("countdown_seconds");
  if (it == cfg.end() || it->is_null()) return SplashGateState::kDefaultCountdown;
  if (!it->is_number()) throw std::runtime_error("countdown_seconds is not a number");
  const double v = std::trunc(it->get<double>());
  // Clamped while still a double, since casting an out-of-range value to int is undefined: 3.9
  // gives 3, -5 gives 0 and 1e12 gives 3600.
  return static_cast<int>(std::clamp(v, 0.0, 3600.0));
}

}  // namespace

SplashGateState::SplashGateState(prefs::Store& store, std::string origin, Copy copy)
    : store_(store), origin_(std::move(origin)), copy_(std::move(copy)) {}

std::string SplashGateState::title() const { return config_ ? textOr(*config_, "title") : ""; }

std::string SplashGateState::subtitle() const { return config_ ? textOr(*config_, "subtitle") : ""; }

std::string SplashGateState::tagline() const {
  if (copy_.taglines.empty()) return "";
  // The local day picks the line, so it stays the same until midnight: day 17 with 5 taglines
  // takes index 2.
  const int day = iso_time::local(kv_clock::now()).day;
  return copy_.taglines[static_cast<size_t>(day) % copy_.taglines.size()];
}

void SplashGateState::start() {
  finishTimer_ = timer::after(kBrandTime, [this] { finish(); }, cancelScope());
  if (takeStored()) {
    // The operational splash lasts its own seconds from now; the 2.2 s no longer apply.
    finishTimer_.cancel();
    finishTimer_ = timer::after(std::chrono::seconds(countdown_), [this] { finish(); }, cancelScope());
    // For display only: finishTimer_ ends the splash, whatever the countdown shows.
    tickTimer_ = timer::every(std::chrono::seconds(1), [this] { tick(); }, cancelScope());
  }
  // A broken stored splash is replaced by the refresh as well.
  detach(refreshForNextLaunch());
}

bool SplashGateState::takeStored() {
  if (done_) return false;
  const std::optional<std::string> cfgText = store_.getString(kCfgKey);
  const std::optional<std::string> b64 = store_.getString(kImageKey);
  if (!cfgText || !b64) return false;
  try {
    Json cfg = Json::parse(*cfgText);
    if (!cfg.is_object()) return false;
    // An absent or null ends_at means no end. A value that is not a text, does not parse or lies
    // in the past rejects the stored splash.
    if (auto end = cfg.find("ends_at"); end != cfg.end() && !end->is_null()) {
      if (!end->is_string()) return false;
      const std::optional<kv_clock::WallTime> at = iso_time::parse(end->get<std::string>());
      if (!at || *at < kv_clock::now()) return false;
    }
    const int seconds = countdownOf(cfg);
    if (!plainBase64(*b64)) return false;
    // Assigned only after the checks have passed, and before changed is emitted, because the gate
    // builds its page from these members inside that signal.
    config_ = std::move(cfg);
    image_ = decodeBase64(*b64);
    countdown_ = seconds;
    changed.emit();
    return true;
  } catch (const std::exception& e) {
    g_debug("splash: the stored splash is unreadable: %s", e.what());
    return false;
  }
}

void SplashGateState::tick() {
  if (!mounted() || countdown_ <= 0) return;
  --countdown_;
  changed.emit();
}

void SplashGateState::finish() {
  if (!mounted() || done_) return;
  done_ = true;
  finishTimer_.cancel();
  tickTimer_.cancel();
  changed.emit();
}

Task<void> SplashGateState::refreshForNextLaunch() {
  // Holds nothing of the page: it may end long after the splash and even after the gate.
  prefs::Store& store = store_;
  const std::string origin = origin_;
  const std::string url = origin + "/splash?app=" + copy_.app;
  refreshing_ = true;
  auto self = weak_from_this();
  // Locks the object only at the end, so a refresh in flight does not keep it alive.
  auto done = [self] {
    if (auto s = std::static_pointer_cast<SplashGateState>(self.lock())) s->refreshing_ = false;
  };
  try {
    const plain_get::Reply reply = co_await plain_get::get(url, kConfigLimit);
    if (reply.status != 200) {
      done();
      co_return;
    }
    const Json value = Json::parse(reply.body);
    if (value.is_null()) {
      // A JSON null withdraws the splash: all three keys are cleared in one call.
      store.setMany({{kCfgKey, std::nullopt}, {kImageKey, std::nullopt}, {kImageUrlKey, std::nullopt}});
      done();
      co_return;
    }
    auto imageUrl = value.is_object() ? value.find("image_url") : value.end();
    if (!value.is_object() || imageUrl == value.end() || !imageUrl->is_string()) {
      done();
      co_return;
    }
    const std::string image = imageUrl->get<std::string>();
    // Stored before the picture is compared, so a new title or end date takes effect without
    // downloading an unchanged picture again.
    store.setString(kCfgKey, value.dump());
    if (store.getString(kImageUrlKey) == std::optional<std::string>(image)) {
      done();
      co_return;
    }
    const std::string pictureUrl = image.rfind("http", 0) == 0 ? image : origin + image;
    const plain_get::Reply picture = co_await plain_get::get(pictureUrl, kPictureLimit);
    // The URL is saved only along with its picture, so a failed or oversized download is tried
    // again at the next launch.
    if (picture.status == 200 && picture.body.size() <= kMaxPicture)
      store.setMany({{kImageKey, encodeBase64(picture.body)}, {kImageUrlKey, image}});
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    g_debug("splash: not refreshed: %s", e.what());
  }
  done();
}
