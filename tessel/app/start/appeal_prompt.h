// Old callers; goes after the merge: the dialog lives in shared/start.
#pragma once

#include "shared/start/appeal_prompt.h"
