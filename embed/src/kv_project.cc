// The project: the application's entry-point arguments and where its library is.
#include <glib.h>

#include "kvembed/kvembed.h"

struct _KvProject {
  GObject parent_instance;
  gchar** args;          // never NULL
  gchar* library_path;   // the override, or the default once asked for
};

G_DEFINE_TYPE(KvProject, kv_project, G_TYPE_OBJECT)

static void kv_project_finalize(GObject* object) {
  KvProject* self = KV_PROJECT(object);
  g_strfreev(self->args);
  g_free(self->library_path);
  G_OBJECT_CLASS(kv_project_parent_class)->finalize(object);
}

static void kv_project_class_init(KvProjectClass* klass) { G_OBJECT_CLASS(klass)->finalize = kv_project_finalize; }

static void kv_project_init(KvProject* self) {
  // A single zeroed slot is an empty NULL-terminated vector, so readers can walk the arguments
  // without a null check.
  self->args = g_new0(gchar*, 1);
  self->library_path = nullptr;
}

KvProject* kv_project_new(void) { return KV_PROJECT(g_object_new(KV_TYPE_PROJECT, nullptr)); }

void kv_project_set_entrypoint_arguments(KvProject* project, char** args) {
  g_return_if_fail(KV_IS_PROJECT(project));
  // Frees the old vector, so a pointer obtained earlier from the getter is no longer valid after
  // this call.
  g_strfreev(project->args);
  project->args = args != nullptr ? g_strdupv(args) : g_new0(gchar*, 1);
}

gchar** kv_project_get_entrypoint_arguments(KvProject* project) {
  g_return_val_if_fail(KV_IS_PROJECT(project), nullptr);
  return project->args;
}

void kv_project_set_app_library_path(KvProject* project, const gchar* path) {
  g_return_if_fail(KV_IS_PROJECT(project));
  g_free(project->library_path);
  // g_strdup gives NULL for NULL, so a null path drops the override and the getter works out the
  // default again.
  project->library_path = g_strdup(path);
}

// lib/libtessel.so beside the running executable.
static gchar* default_library_path() {
  g_autoptr(GError) error = nullptr;
  // On Linux this link names the running binary: /opt/app/run leads to /opt/app/lib/libtessel.so.
  // If it cannot be read, the fallback is a relative path.
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", &error);
  if (exe == nullptr) {
    g_warning("kvembed: cannot find the executable: %s", error->message);
    return g_strdup("lib/libtessel.so");
  }
  g_autofree gchar* dir = g_path_get_dirname(exe);
  return g_build_filename(dir, "lib", "libtessel.so", nullptr);
}

const gchar* kv_project_get_app_library_path(KvProject* project) {
  g_return_val_if_fail(KV_IS_PROJECT(project), nullptr);
  // Worked out on first use and then kept. The string belongs to the project and lasts until the
  // path is set again or the project is finalized.
  if (project->library_path == nullptr) project->library_path = default_library_path();
  return project->library_path;
}
