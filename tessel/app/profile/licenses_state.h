// A merchant's licences apart from their page: the list as the server holds it, the
// error of the last load (kept until the next reply), and each licence's card texts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen_state.h"
#include "runtime/task.h"
#include "shared/client/api_client.h"

namespace licenses_state {

// One licence as its card shows it: "" where the server sent nothing.
struct LicenceCard {
  std::string label, number, subject, imageUrl;
};
// The card of one licence map; a "/" picture address is put on the service origin.
LicenceCard cardOf(const ApiClient& api, const ApiClient::Json& item);

class LicensesState : public ScreenState {
 public:
  LicensesState(ApiClient& root, int64_t merchantId, std::string shopName);
  static std::shared_ptr<LicensesState> create(ApiClient& root, int64_t merchantId, std::string shopName) {
    return std::make_shared<LicensesState>(root, merchantId, std::move(shopName));
  }

  const std::string& shopName() const { return shopName_; }
  // None until a load succeeded.
  const std::optional<std::vector<LicenceCard>>& cards() const { return cards_; }
  // The failure of the last reply; it stays while a retry runs.
  const std::optional<std::string>& error() const { return error_; }

  // GET /merchants/<id>/licenses (on opening and on "重试").
  Task<void> load();

 private:
  ApiClient api_;
  int64_t merchantId_;
  std::string shopName_;
  std::optional<std::vector<LicenceCard>> cards_;
  std::optional<std::string> error_;
};

}  // namespace licenses_state
