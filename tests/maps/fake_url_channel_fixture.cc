/*
 * Plays the URL plugin on a messenger that the test owns. A "canLaunch" call is logged and decided
 * by the current rule in opens_, while other methods are logged as launches and succeed without
 * asking that rule. The handler holds this object, so the destructor takes it off the messenger,
 * which therefore has to outlive the object.
 */
#include "fake_url_channel.h"

#include "runtime/url_launcher.h"

namespace fake_url {

namespace {
bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
}  // namespace

FakeUrlChannel::FakeUrlChannel(kvembed::Messenger& m) : m_(m) {
  opens_ = [](const std::string& url) { return startsWith(url, "https://") || startsWith(url, "http://"); };
  m_.setMethodHandler(url_launcher::kChannel, [this](const std::string& method, const kvembed::json& args,
                                                     kvembed::MethodResult r) {
    const std::string url = args.at("url");
    if (method == "canLaunch") {
      asked_.push_back(url);
      return r.success(opens_(url));
    }
    launched_.push_back({url, args.value("external", false)});
    r.success(true);
  });
}

FakeUrlChannel::~FakeUrlChannel() { m_.setMethodHandler(url_launcher::kChannel, nullptr); }

void FakeUrlChannel::installApps(std::vector<std::string> schemes, bool routesOpen) {
  opens_ = [schemes, routesOpen](const std::string& url) {
    if (startsWith(url, "https://")) return true;
    for (const auto& s : schemes) {
      if (url == s) return true;
      // The route of an app opens with its own scheme; AMap's uses amapuri://.
      const std::string routeScheme = s == "iosamap://" ? "amapuri://" : s;
      if (routesOpen && startsWith(url, routeScheme) && url != routeScheme) return true;
    }
    return false;
  };
}

}  // namespace fake_url
