/*
 * Defines the JSON conversions of tickets and announcements through the shared macro.
 */
#include "shared/models/service_models.h"

namespace models {

KV_RECORD_JSON(Ticket)
KV_RECORD_JSON(PlatformAnnouncement)

}  // namespace models
