// The plugin registry hands out registrars by plugin name; a registrar gives the
// plugin the view, its channels and its frame registry.
#include "kv_internal.h"

struct _KvPluginRegistry {
  GObject parent_instance;
  KvView* view;     // borrowed: the view owns the registry
  GPtrArray* names;  // registrar names in the order asked for
};

G_DEFINE_TYPE(KvPluginRegistry, kv_plugin_registry, G_TYPE_OBJECT)

static void kv_plugin_registry_finalize(GObject* object) {
  // The array was made with g_free as its element destructor, so this releases the names too.
  g_ptr_array_unref(KV_PLUGIN_REGISTRY(object)->names);
  G_OBJECT_CLASS(kv_plugin_registry_parent_class)->finalize(object);
}

static void kv_plugin_registry_class_init(KvPluginRegistryClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = kv_plugin_registry_finalize;
}

static void kv_plugin_registry_init(KvPluginRegistry* self) { self->names = g_ptr_array_new_with_free_func(g_free); }

// Takes no reference to the view: the view owns the registry, and a reference back would keep both
// alive.
KvPluginRegistry* kv_plugin_registry_new_for_view(KvView* view) {
  auto* self = KV_PLUGIN_REGISTRY(g_object_new(KV_TYPE_PLUGIN_REGISTRY, nullptr));
  self->view = view;
  return self;
}

struct _KvPluginRegistrar {
  GObject parent_instance;
  gchar* name;
  KvView* view;  // weak: cleared when the view goes
};

G_DEFINE_TYPE(KvPluginRegistrar, kv_plugin_registrar, G_TYPE_OBJECT)

static void kv_plugin_registrar_dispose(GObject* object) {
  // GObject may run dispose more than once, so the null check makes a second run harmless. The
  // weak pointer has to be removed here, or the view would later write null into a registrar that
  // had been freed.
  KvPluginRegistrar* self = KV_PLUGIN_REGISTRAR(object);
  if (self->view != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
    self->view = nullptr;
  }
  G_OBJECT_CLASS(kv_plugin_registrar_parent_class)->dispose(object);
}

static void kv_plugin_registrar_finalize(GObject* object) {
  // The name is freed here and not in dispose, so it remains readable for as long as the instance
  // exists.
  g_free(KV_PLUGIN_REGISTRAR(object)->name);
  G_OBJECT_CLASS(kv_plugin_registrar_parent_class)->finalize(object);
}

static void kv_plugin_registrar_class_init(KvPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = kv_plugin_registrar_dispose;
  G_OBJECT_CLASS(klass)->finalize = kv_plugin_registrar_finalize;
}

static void kv_plugin_registrar_init(KvPluginRegistrar*) {}

KvPluginRegistrar* kv_plugin_registry_get_registrar_for_plugin(KvPluginRegistry* registry, const gchar* name) {
  g_return_val_if_fail(KV_IS_PLUGIN_REGISTRY(registry), nullptr);
  g_return_val_if_fail(name != nullptr, nullptr);
  auto* registrar = KV_PLUGIN_REGISTRAR(g_object_new(KV_TYPE_PLUGIN_REGISTRAR, nullptr));
  registrar->name = g_strdup(name);
  registrar->view = registry->view;
  // A plugin may keep its registrar longer than the view lives. GObject sets this field to null
  // when the view is disposed, and the getters below rely on that.
  if (registrar->view != nullptr)
    g_object_add_weak_pointer(G_OBJECT(registrar->view), reinterpret_cast<gpointer*>(&registrar->view));
  // The list keeps its own copy, independent of the registrar's lifetime. Repeats are kept: asking
  // twice for one name gives two registrars and two entries.
  g_ptr_array_add(registry->names, g_strdup(name));
  return registrar;
}

gchar** kv_plugin_registry_dup_plugin_names(KvPluginRegistry* registry) {
  g_return_val_if_fail(KV_IS_PLUGIN_REGISTRY(registry), nullptr);
  // The extra zeroed slot is the terminating NULL that g_strfreev needs; with no names the result
  // is a vector holding just that NULL.
  gchar** out = g_new0(gchar*, registry->names->len + 1);
  for (guint i = 0; i < registry->names->len; i++) out[i] = g_strdup(static_cast<const gchar*>(registry->names->pdata[i]));
  return out;
}

const gchar* kv_plugin_registrar_get_name(KvPluginRegistrar* registrar) {
  g_return_val_if_fail(KV_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->name;
}

// Borrowed, and null once the view has gone, so a plugin should ask again instead of storing the
// pointer.
KvView* kv_plugin_registrar_get_view(KvPluginRegistrar* registrar) {
  g_return_val_if_fail(KV_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->view;
}

// Goes through the view each time, so after the view has gone this gives null and not a dangling
// messenger.
kvembed::Messenger* kv_plugin_registrar_get_messenger(KvPluginRegistrar* registrar) {
  KvView* view = kv_plugin_registrar_get_view(registrar);
  return view != nullptr ? kv_view_get_messenger(view) : nullptr;
}

kvembed::FrameRegistry* kv_plugin_registrar_get_frames(KvPluginRegistrar* registrar) {
  KvView* view = kv_plugin_registrar_get_view(registrar);
  return view != nullptr ? kv_view_get_frames(view) : nullptr;
}
