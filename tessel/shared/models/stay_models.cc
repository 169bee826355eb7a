/*
 * Defines the JSON conversions of the stay records through the shared macro and builds two display
 * texts, a hotel's tier name and its distance line.
 */
#include "shared/models/stay_models.h"

#include "shared/maps/coord_utils.h"

namespace models {

std::string tierLabel(const std::string& tier) {
  if (tier == "economy") return "经济型";
  if (tier == "comfort") return "舒适型";
  if (tier == "premium") return "高档型";
  if (tier == "luxury") return "豪华型";
  return tier;
}

KV_RECORD_JSON(HotelCard)
KV_RECORD_JSON(RoomType)
KV_RECORD_JSON(RoomDay)
KV_RECORD_JSON(RoomQuote)
KV_RECORD_JSON(HotelDetail)
KV_RECORD_JSON(StayOrder)
KV_RECORD_JSON(StayReview)
KV_RECORD_JSON(StayAfterSale)
KV_RECORD_JSON(StayCancelPreview)

std::string HotelCard::distanceLabel() const {
  // The drive time only extends a distance: with driveMinutes set but no distance, the result is
  // still empty.
  if (!distanceM) return "";
  std::string out = coord_utils::distanceLabel(static_cast<double>(*distanceM));
  if (driveMinutes) out += " · 开车约 " + std::to_string(*driveMinutes) + " 分钟";
  return out;
}

}  // namespace models
