// A stand-in for the URL plugin on a test's messenger: it answers "can this open" by a
// rule the test gives and records what was opened.
#pragma once

#include <kvembed/channel.h>

#include <functional>
#include <string>
#include <vector>

namespace fake_url {

struct Launch {
  std::string url;
  bool external;
};

class FakeUrlChannel {
 public:
  // Serves "corvane/url_launcher" on `m`; by default nothing can be opened but web pages.
  explicit FakeUrlChannel(kvembed::Messenger& m);
  ~FakeUrlChannel();

  // Which URLs canLaunch answers yes for.
  void setOpens(std::function<bool(const std::string& url)> opens) { opens_ = std::move(opens); }
  // Schemes answered yes by their bare scheme URL ("qqmap://"), and their routes too
  // unless `routesOpen` is false.
  void installApps(std::vector<std::string> schemes, bool routesOpen = true);

  const std::vector<Launch>& launched() const { return launched_; }
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  kvembed::Messenger& m_;
  std::function<bool(const std::string&)> opens_;
  std::vector<Launch> launched_;
  std::vector<std::string> asked_;
};

}  // namespace fake_url
