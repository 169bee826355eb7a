// One keystroke in the composer: a draft of 500 code points holding 20 mentions, a
// character typed at the end and taken away again. What runs per key without the
// widgets: the text and cursor into the state (the mention query under the cursor), the
// draft's rules and the counter. Median and worst of many keys.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/forum/api.h"
#include "app/forum/pages/compose_state.h"
#include "runtime/text.h"
#include "shared/client/api_client.h"

using namespace forum;

namespace {

using Clock = std::chrono::steady_clock;

std::string draftText() {
  std::string t;
  for (int i = 0; i < 20; ++i) t += "@user" + std::to_string(i) + " 周末一起去吃火锅吧 ";
  while (text::codePointLength(t) < 499) t += "字";
  return t;
}

}  // namespace

int main() {
  ApiClient client("http://127.0.0.1:1");
  ForumApi api(client);
  ComposeUi ui;
  ui.snack = [](const std::string&) {};
  ui.changed = [] {};
  auto state = ComposeState::create(api, {}, ui);
  const std::string base = draftText();
  const std::string typed = base + "好";
  size_t checksum = 0;
  std::vector<double> ms;
  for (int i = 0; i < 2000; ++i) {
    const std::string& now = i % 2 == 0 ? typed : base;
    const auto start = Clock::now();
    state->onText(now, static_cast<int64_t>(now.size()), static_cast<int64_t>(now.size()));
    const bool ok = state->sendEnabled();
    const int64_t left = state->draft().remaining();
    const CounterTone tone = composeCounterTone(left);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    checksum += size_t(ok) + size_t(left) + size_t(tone);
  }
  ms.erase(ms.begin(), ms.begin() + 100);  // warm-up
  std::sort(ms.begin(), ms.end());
  std::printf("compose keystroke (500 code points, 20 mentions): median %.3f ms  worst %.3f ms  (%zu keys, %zu)\n",
              ms[ms.size() / 2], ms.back(), ms.size(), checksum);
  return 0;
}
