#include "runtime/fonts.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <cstdlib>

namespace fonts {
namespace {

// One face for Chinese and the Latin letters and digits among it: a text's digits and its
// Chinese share their baseline and weight. The figure family is a Latin face of the same
// kind with old-style, tabular and lining figures; Chinese in figures, money and counters
// falls to the CJK face after it, as in the text.
constexpr const char* kAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>KvSans</family>
    <prefer><family>Noto Sans CJK SC</family></prefer></alias>
  <alias binding="strong"><family>KvSerif</family>
    <prefer><family>Noto Sans</family></prefer></alias>
  <alias binding="strong"><family>KvSerifCJK</family>
    <prefer><family>Noto Serif CJK SC</family></prefer></alias>
</fontconfig>
)";

bool exists(const std::string& dir) {
  return !dir.empty() && g_file_test((dir + "/material-icons.ttf").c_str(), G_FILE_TEST_EXISTS);
}

std::string besideBundle() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&fontDir), &info) == 0 || info.dli_fname == nullptr) return "";
  gchar* libDir = g_path_get_dirname(info.dli_fname);
  gchar* bundle = g_path_get_dirname(libDir);
  std::string out = std::string(bundle) + "/fonts";
  g_free(bundle);
  g_free(libDir);
  return out;
}

}  // namespace

std::string fontDir() {
  if (const char* env = std::getenv("KV_FONT_DIR"); env != nullptr && exists(env)) return env;
  if (std::string b = besideBundle(); exists(b)) return b;
#ifdef KV_FONT_DIR_DEFAULT
  if (exists(KV_FONT_DIR_DEFAULT)) return KV_FONT_DIR_DEFAULT;
#endif
  return "";
}

bool registerAppFonts() {
  static const bool ok = [] {
    FcConfig* cfg = FcConfigGetCurrent();
    if (cfg == nullptr) return false;
    bool good = FcConfigParseAndLoadFromMemory(cfg, reinterpret_cast<const FcChar8*>(kAliases), FcTrue) == FcTrue;
    const std::string dir = fontDir();
    if (dir.empty()) {
      g_warning("fonts: the Material Icons fonts were not found; icons will show as text");
      good = false;
    } else {
      for (const char* f : {"material-icons.ttf", "material-icons-outlined.ttf"}) {
        const std::string path = dir + "/" + f;
        if (FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(path.c_str())) != FcTrue) {
          g_warning("fonts: could not add %s", path.c_str());
          good = false;
        }
      }
    }
    // A fresh default font map, so Pango sees the aliases and fonts without stale caches.
    pango_cairo_font_map_set_default(nullptr);
    return good;
  }();
  return ok;
}

std::string resolvedFamily(const std::string& family) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  std::string out;
  FcChar8* name = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
    out = reinterpret_cast<const char*>(name);
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pat);
  return out;
}

}  // namespace fonts
