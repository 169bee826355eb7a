/*
 * Expands the KV_RECORD_JSON macro for UserProfile; nothing else is defined here.
 */
#include "shared/account_records.h"

KV_RECORD_JSON(UserProfile)
