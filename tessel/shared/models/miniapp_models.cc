/*
 * Invokes KV_RECORD_JSON once for each mini-app record whose header declares a fromJson and toJson
 * pair beside its keys template.
 */
#include "shared/models/miniapp_models.h"

namespace models {

KV_RECORD_JSON(MiniAppDeveloper)
KV_RECORD_JSON(MiniAppCard)
KV_RECORD_JSON(MiniAppCategory)
KV_RECORD_JSON(MiniAppCatalog)
KV_RECORD_JSON(MiniAppVersionInfo)
KV_RECORD_JSON(MiniAppDataUse)
KV_RECORD_JSON(MiniAppMe)
KV_RECORD_JSON(MiniAppDetail)
KV_RECORD_JSON(MiniAppUsage)
KV_RECORD_JSON(MiniAppDataItem)
KV_RECORD_JSON(MiniAppMine)

}  // namespace models
