// The check-up page's ten slots: each dataset fetched on its own, its reply or its
// failure applied the moment it arrives, the last to arrive for a slot winning.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/trust/transparency_rules.h"
#include "runtime/screen_state.h"
#include "runtime/task.h"

class ApiClient;

namespace transparency {

enum class Dataset { audit, funds, compensation, fairness, reports, uptime, dispatch, kitchen, governance, changelog };
inline constexpr size_t kDatasets = 10;

struct DatasetInfo {
  Dataset id;
  const char* title;
  const char* icon;  // outlined Material icon
  bool initiallyOpen;
  Task<Json> (*request)(ApiClient&);
};
const std::array<DatasetInfo, kDatasets>& datasets();

struct Slot {
  std::optional<Json> data;
  std::optional<std::string> error;  // the failure's user-facing message
  bool loading = true;
};

class TransparencyState : public ScreenState {
 public:
  explicit TransparencyState(ApiClient& api);

  const Slot& slot(size_t i) const { return slots_.at(i); }
  // All ten at once; completes when the slowest has finished. Never fails.
  Task<void> loadAll();
  // One slot again (a section's retry). Never fails.
  Task<void> fetch(size_t i);

  size_t done() const;
  size_t failed() const;
  // The verdict and summary of a section: the slot's state first, then the dataset's rule.
  Judged judged(size_t i, const std::vector<std::string>& days) const;

 private:
  ApiClient& api_;
  std::array<Slot, kDatasets> slots_;
};

}  // namespace transparency
