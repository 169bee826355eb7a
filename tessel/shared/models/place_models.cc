/*
 * Defines the JSON conversions of the place records, one macro use per struct.
 */
#include "shared/models/place_models.h"

namespace models {

KV_RECORD_JSON(Address)
KV_RECORD_JSON(PoiTip)
KV_RECORD_JSON(NearbyPlace)
KV_RECORD_JSON(KvCity)
KV_RECORD_JSON(KvCityCatalog)
KV_RECORD_JSON(WalkRoute)
KV_RECORD_JSON(OpenCity)

}  // namespace models
