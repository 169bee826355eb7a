#pragma once

#include <kvembed/kvembed.h>

G_BEGIN_DECLS
// Registers the native plugins, in their fixed order, with the view's registry.
void fl_register_plugins(KvPluginRegistry* registry);
G_END_DECLS
