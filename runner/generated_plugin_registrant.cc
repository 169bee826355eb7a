/*
 * Walks a static table that pairs each plugin's registrar name with its register function, and
 * calls each function once, from top to bottom, with a registrar fetched under that name.
 */
#include "generated_plugin_registrant.h"

#include <audio_player/audio_player_plugin.h>
#include <audio_recorder/audio_recorder_plugin.h>
#include <file_selector/file_selector_plugin.h>
#include <url_launcher/url_launcher_plugin.h>
#include <webrtc/webrtc_plugin.h>

void fl_register_plugins(KvPluginRegistry* registry) {
  struct Plugin {
    const gchar* name;
    void (*registerWith)(KvPluginRegistrar*);
  };
  static const Plugin plugins[] = {
      {KV_AUDIO_PLAYER_REGISTRAR_NAME, audio_player_plugin_register_with_registrar},
      {KV_FILE_SELECTOR_REGISTRAR_NAME, file_selector_plugin_register_with_registrar},
      {KV_WEBRTC_REGISTRAR_NAME, webrtc_plugin_register_with_registrar},
      {KV_AUDIO_RECORDER_REGISTRAR_NAME, audio_recorder_plugin_register_with_registrar},
      {KV_URL_LAUNCHER_REGISTRAR_NAME, url_launcher_plugin_register_with_registrar},
  };
  for (const Plugin& plugin : plugins) {
    // g_autoptr drops this reference at the end of each pass, so a plugin that needs its registrar
    // longer has to hold its own.
    g_autoptr(KvPluginRegistrar) registrar = kv_plugin_registry_get_registrar_for_plugin(registry, plugin.name);
    plugin.registerWith(registrar);
  }
}
