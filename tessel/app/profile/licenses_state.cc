/*
 * Loads a merchant's licences and turns each JSON item into the plain texts a card shows. load()
 * either swaps in a complete new list and clears the error, or sets the error and leaves the list
 * alone, then emits changed once. A cancelled load, or one that ends after unmounting, changes
 * nothing.
 */
#include "app/profile/licenses_state.h"

#include "shared/client/api_errors.h"
#include "shared/models/lenient.h"

namespace licenses_state {

LicenceCard cardOf(const ApiClient& api, const ApiClient::Json& item) {
  LicenceCard c;
  c.label = lenient::textOr(item, "label");
  c.number = lenient::textOr(item, "no");
  c.subject = lenient::textOr(item, "subject");
  const std::string url = lenient::textOr(item, "image_url");
  // A value such as "/a.png" goes through resolveUrl(); a full address or an empty string is kept
  // as it is.
  c.imageUrl = !url.empty() && url.front() == '/' ? api.resolveUrl(url) : url;
  return c;
}

LicensesState::LicensesState(ApiClient& root, int64_t merchantId, std::string shopName)
    : api_(root.within(cancelScope())), merchantId_(merchantId), shopName_(std::move(shopName)) {}

Task<void> LicensesState::load() {
  auto self = shared_from_this();
  std::vector<ApiClient::Json> items;
  std::optional<std::string> failure;
  try {
    Task<std::vector<ApiClient::Json>> call = api_.merchantLicenses(merchantId_);
    items = co_await std::move(call);
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    failure = api_errors::messageOf(std::current_exception(), api_errors::kOther);
  }
  if (!mounted()) co_return;
  if (failure) {
    error_ = std::move(failure);  // a list loaded earlier stays, behind the error view
  } else {
    // Built aside and moved in at the end, so cards_ never holds a half-converted list.
    std::vector<LicenceCard> cards;
    for (const auto& item : items) cards.push_back(cardOf(api_, item));
    cards_ = std::move(cards);
    error_.reset();
  }
  changed.emit();
}

}  // namespace licenses_state
