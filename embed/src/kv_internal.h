// Internal constructors shared by the embedding layer's own files.
#pragma once

#include "kvembed/kvembed.h"

G_BEGIN_DECLS
// A registry whose registrars hand out `view` (borrowed: the view owns the registry).
KvPluginRegistry* kv_plugin_registry_new_for_view(KvView* view);
G_END_DECLS
