// old callers; goes after the merge: the chip and its page are in shared/service.
#pragma once

#include "shared/service/kitchen_cam.h"
