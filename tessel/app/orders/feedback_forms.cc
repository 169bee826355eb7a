/*
 * Holds the rules of the complaint and review forms: what refuses a complaint, how tags and stars
 * change, and what a review sends. Views write the plain fields directly, but the tag lists are
 * private and change only through the toggles, which enforce their limits. wire() then copies the
 * state into the request and leaves the form intact.
 */
#include "app/orders/feedback_forms.h"

#include <glib.h>

#include <algorithm>

#include "runtime/text.h"
#include "shared/models/lenient.h"

namespace feedback_forms {


std::optional<std::string> FoodSafetyForm::refusal() const {
  // Counts graphemes, so an emoji built from several code points is one character. Medical
  // documents are not required here.
  if (text::graphemeLength(text::trim(description)) < kFoodSafetyTextMin) return "请描述具体情况(至少 4 个字)";
  if (foodPhotos.empty()) return "食安投诉必须上传问题食品照片";
  return std::nullopt;
}

FoodSafetyCard foodSafetyCard(const nlohmann::ordered_json& report) {
  FoodSafetyCard card;
  // A missing status counts as "open". An unknown one keeps the open tone and label, but the open
  // sentence is left out.
  const std::string status = lenient::textOr(report, "status", "open");
  std::string label = "平台受理中";
  if (status == "confirmed") {
    card.tone = FoodSafetyTone::confirmed;
    label = "投诉成立,平台已处理";
  } else if (status == "dismissed") {
    card.tone = FoodSafetyTone::dismissed;
    label = "调查后未认定";
  }
  card.title = "食品安全投诉 · " + label;
  card.openSentence = status == "open";
  if (const lenient::Json& actions = lenient::list(report, "actions"); !actions.empty()) {
    // Only the last action is looked at: if its note is missing or empty, the card has no note
    // even when earlier actions had one.
    if (auto note = lenient::text(actions.back(), "note"); note && !note->empty()) card.note = std::move(*note);
  }
  return card;
}

ReviewFormState ReviewFormState::of(const models::Order& order) {
  return ReviewFormState(order.riderId.has_value(), !order.isErrand());
}

void ReviewFormState::rateMerchant(int n) {
  if (n >= 1 && n <= 5) merchantRating = n;
}

void ReviewFormState::rateRider(int n) {
  if (n >= 1 && n <= 5) riderRating = n;
}

namespace {

bool toggle(std::vector<std::string>& chosen, const std::string& tag, size_t limit) {
  // Deselecting is tried before the limit, so a full list can still shrink. With four shop tags
  // chosen, a fifth returns false while tapping a chosen one removes it. The rest keep the order
  // they were picked in.
  auto it = std::find(chosen.begin(), chosen.end(), tag);
  if (it != chosen.end()) {
    chosen.erase(it);
    return true;
  }
  if (chosen.size() >= limit) return false;
  chosen.push_back(tag);
  return true;
}

bool holds(const std::vector<std::string>& chosen, const std::string& tag) {
  return std::find(chosen.begin(), chosen.end(), tag) != chosen.end();
}

}  // namespace

bool ReviewFormState::toggleMerchantTag(const std::string& tag) { return toggle(merchantTags_, tag, kMerchantTagsMax); }
bool ReviewFormState::toggleRiderTag(const std::string& tag) { return toggle(riderTags_, tag, kRiderTagsMax); }
bool ReviewFormState::hasMerchantTag(const std::string& tag) const { return holds(merchantTags_, tag); }
bool ReviewFormState::hasRiderTag(const std::string& tag) const { return holds(riderTags_, tag); }

void ReviewFormState::removePhoto(size_t i) {
  if (i < photos.size()) photos.erase(photos.begin() + static_cast<std::ptrdiff_t>(i));
}

bool ReviewFormState::asksDeliveryQuestion() const {
  // Three stars with only a rider tag chosen asks; four stars, or any shop tag, does not.
  return merchantRating <= 3 && merchantTags_.empty() && !riderTags_.empty();
}

ReviewForm ReviewFormState::wire() const {
  ReviewForm f;
  f.merchantRating = merchantShown_ ? merchantRating : 5;
  if (riderShown_) f.riderRating = riderRating;
  f.comment = text::trim(comment);
  f.imageUrls = photos;
  f.tags = merchantTags_;
  if (riderShown_) f.riderTags = riderTags_;
  f.anonymous = anonymous;
  return f;
}

std::string starText(int64_t n) {
  std::string out;
  for (int64_t i = 0; i < n; ++i) out += "★";
  // Clamping to 0 keeps a negative n at five empty stars; starting from -1 would add a sixth.
  for (int64_t i = std::max<int64_t>(n, 0); i < 5; ++i) out += "☆";
  return out;
}

}  // namespace feedback_forms
