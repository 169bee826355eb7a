// The food-safety complaint and the order review as plain values: the forms' state with
// their limits, what they send, and what the complaint card and the review card show.
// No GTK here.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/client/api_args.h"
#include "shared/models/order_models.h"

namespace feedback_forms {

// ---------------------------------------------------------------- food safety

struct FoodSafetyKind {
  const char* wire;
  const char* label;
};
// In the form's order; the first is preselected.
inline constexpr std::array<FoodSafetyKind, 3> kFoodSafetyKinds{{
    {"foreign_object", "吃出异物"},
    {"spoiled", "食物变质/异味"},
    {"sick", "食用后身体不适"},
}};

inline constexpr size_t kFoodSafetyTextMax = 500;
inline constexpr size_t kFoodSafetyTextMin = 4;
inline constexpr size_t kFoodSafetyPhotosMax = 6;

// What the complaint form holds while it is open.
struct FoodSafetyForm {
  size_t kind = 0;
  std::string description;
  std::vector<std::string> foodPhotos, medicalDocs;
  bool uploading = false;  // one mark for both lists
  bool submitting = false;

  // The add buttons show while their list has room; both wait while anything uploads.
  bool showsFoodButton() const { return foodPhotos.size() < kFoodSafetyPhotosMax; }
  bool showsMedicalButton() const { return medicalDocs.size() < kFoodSafetyPhotosMax; }
  const char* kindWire() const { return kFoodSafetyKinds.at(kind).wire; }
  // The message that refuses the form as it stands, or none when it may be sent.
  std::optional<std::string> refusal() const;
};

enum class FoodSafetyTone { open, confirmed, dismissed };

// The status card of a report.
struct FoodSafetyCard {
  FoodSafetyTone tone = FoodSafetyTone::open;
  std::string title;                 // "食品安全投诉 · 平台受理中"
  std::optional<std::string> note;   // the platform's latest note
  bool openSentence = false;         // the "not through the merchant" line
};
FoodSafetyCard foodSafetyCard(const nlohmann::ordered_json& report);

// ---------------------------------------------------------------- review

inline const std::vector<std::string> kMerchantTags = {"味道好", "分量足", "包装好", "配送快", "干净卫生", "回头客",
                                                      "太咸了", "分量不足", "包装洒漏", "出餐慢", "和图不符"};
inline const std::vector<std::string> kRiderTags = {"送得快", "服务周到", "送得慢", "态度不好", "餐洒了"};
inline constexpr size_t kMerchantTagsMax = 4;
inline constexpr size_t kRiderTagsMax = 3;
inline constexpr size_t kReviewPhotosMax = 3;
inline constexpr size_t kCommentMax = 500;
inline constexpr size_t kFollowUpMax = 200;

class ReviewFormState {
 public:
  // The sections shown: a rider was assigned; the shop is rated (not an errand).
  ReviewFormState(bool riderShown, bool merchantShown) : riderShown_(riderShown), merchantShown_(merchantShown) {}
  static ReviewFormState of(const models::Order& order);

  bool riderShown() const { return riderShown_; }
  bool merchantShown() const { return merchantShown_; }

  int merchantRating = 5, riderRating = 5;
  std::string comment;
  std::vector<std::string> photos;
  bool anonymous = false;
  bool uploading = false;
  bool submitting = false;

  // A star tap: 1–5 (other values are ignored).
  void rateMerchant(int n);
  void rateRider(int n);
  // Selects the tag while under the limit, or deselects it; false when nothing changed.
  bool toggleMerchantTag(const std::string& tag);
  bool toggleRiderTag(const std::string& tag);
  const std::vector<std::string>& merchantTags() const { return merchantTags_; }
  const std::vector<std::string>& riderTags() const { return riderTags_; }
  bool hasMerchantTag(const std::string& tag) const;
  bool hasRiderTag(const std::string& tag) const;

  bool showsAddPhoto() const { return photos.size() < kReviewPhotosMax; }
  void removePhoto(size_t i);

  // A low shop rating with only delivery tags: asked before sending.
  bool asksDeliveryQuestion() const;
  // What is sent: a hidden shop section still rates 5; a hidden rider section sends no
  // rider rating and no rider tags.
  ReviewForm wire() const;

 private:
  bool riderShown_, merchantShown_;
  std::vector<std::string> merchantTags_, riderTags_;
};

// "★★★★☆"; above 5 that many full stars and no empty ones.
std::string starText(int64_t n);

}  // namespace feedback_forms
