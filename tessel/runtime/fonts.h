// The brand families (KvSans, KvSerif, KvSerifCJK) as fontconfig aliases onto
// installed Noto fonts with old-style, tabular and lining figures, and the
// Material Icons fonts: registered for this program only.
#pragma once

#include <string>

namespace fonts {

// Where the icon TTFs are: $KV_FONT_DIR (tests), else `fonts/` beside the bundle,
// else the folder compiled in by the build.
std::string fontDir();
// Registers once; later calls return the first result. Call before the first widget.
bool registerAppFonts();
// The family fontconfig resolves `family` to first (tests and diagnostics).
std::string resolvedFamily(const std::string& family);

}  // namespace fonts
