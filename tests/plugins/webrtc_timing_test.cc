// Offer-to-connected times for the release notes. Disabled in the suite: run it in a
// release build with --gtest_also_run_disabled_tests --gtest_filter='WebrtcTiming.*'.
#include <algorithm>
#include <cstdio>

#include "webrtc_fixture.h"

namespace {

using namespace webrtc_fixture;

double medianOfTen(const std::function<long long()>& oneCall) {
  std::vector<long long> ms;
  for (int i = 0; i < 10; ++i) ms.push_back(oneCall());
  std::sort(ms.begin(), ms.end());
  return (ms[4] + ms[5]) / 2.0;
}

TEST(WebrtcTiming, DISABLED_OfferToConnected) {
  const double offerer = medianOfTen([] {
    Side a, b;
    return call(a, b, false, false);
  });
  const double answerer = medianOfTen([] {
    Offerer o({96, 0});
    Side b;
    return answerCall(o, b, media(false));
  });
  std::printf("offer to connected, median of 10 calls: as offerer %.1f ms, as answerer to Opus at 96 %.1f ms\n", offerer, answerer);
}

}  // namespace
