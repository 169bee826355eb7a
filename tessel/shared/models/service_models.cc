#include "shared/models/service_models.h"

KV_RECORD_JSON(Ticket)
KV_RECORD_JSON(PlatformAnnouncement)
