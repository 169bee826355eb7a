/*
 * Provides UserProfile's JSON conversions, driven by its keys template.
 */
#include "shared/models/account_records.h"

namespace models {

KV_RECORD_JSON(UserProfile)

}  // namespace models
