// The camera code scanner the scan page stands on. This desktop registers none, so
// opening one gives nothing and the page shows its camera error; tests put in a scanner
// of their own that hands the page codes.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qr_scanner {

enum class Failure { none, denied, other };

class Scanner {
 public:
  virtual ~Scanner() = default;
  // Starts reporting the text of the first code of each detection; what kept it from
  // starting otherwise. Reports stop when the scanner goes.
  virtual Failure start(std::function<void(const std::string&)> onCode) = 0;
};

// The platform's scanner; none here.
std::unique_ptr<Scanner> open();

#ifdef KV_TEST_HOOKS
void setFactoryForTests(std::function<std::unique_ptr<Scanner>()> factory);
#endif

}  // namespace qr_scanner
