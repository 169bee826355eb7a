// The brand theme as data (palette, metrics, motion style, scheme and text theme),
// the text-style builders, and the avatar, tone and relative-time helpers.
// Pure: the GTK side (generated CSS, labels) reads these values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/kit/brand_palette.h"

// A palette colour by name, so a style follows the theme (and the ledger card's scope).
enum class KvRole {
  page, surface, raised, ink, secondary, tertiary, hairline, accent, accentSoft,
  green, amber, red, deep, blue, onPrimary
};

// A text colour: a palette role (preferred: it switches with the theme) or a fixed colour.
struct KvInk {
  std::optional<KvRole> role;
  std::optional<KvColor> color;
  KvInk() = default;
  KvInk(KvRole r) : role(r) {}     // NOLINT: implicit on purpose
  KvInk(KvColor c) : color(c) {}   // NOLINT
  bool set() const { return role || color; }
};

struct KvShadow {
  KvColor color;
  double dx = 0, dy = 0, blur = 0;
};

enum class KvFamily { sans, serif, display };

struct TextStyle {
  KvFamily family = KvFamily::sans;
  std::optional<double> size;       // logical px, before the text scale
  std::optional<int> weight;        // 100..900
  std::optional<double> height;     // line height as a multiple of the size
  std::optional<double> letterSpacing;
  KvInk color;
  std::vector<std::string> features;  // OpenType tags switched on
  std::vector<KvShadow> shadows;
  // The family list (brand family first, then the CJK fallbacks).
  std::vector<std::string> families() const;
  // The CSS class carrying family and features ("kv-sans", "kv-figure", ...).
  std::string cssClass() const;
  TextStyle withColor(KvInk c) const { auto s = *this; s.color = c; return s; }
  TextStyle withWeight(int w) const { auto s = *this; s.weight = w; return s; }
};

// Every member defaulted, so a call may name only the first ({KvRole::ink}).
struct KvTextOpts {
  KvInk color{};
  std::optional<int> fontWeight{};
  std::optional<double> height{};
};

struct KvTabularOpts {
  KvInk color{};
  std::optional<double> fontSize{};
  std::optional<int> fontWeight{};
  std::optional<double> height{};
  std::vector<KvShadow> shadows{};
};

struct KvTextTheme {
  TextStyle headlineSmall, titleLarge, titleMedium, titleSmall, bodyMedium, bodySmall, labelSmall;
};

struct BrandTheme {
  bool dark = false;
  // Extensions; a sub-theme may lack them (the accessors then fall back).
  std::optional<KvColors> colors;
  std::optional<KvMetrics> metrics;
  std::optional<KvMotionStyle> motion;
  // Colour scheme overrides.
  KvColor primary, onPrimary, surface, onSurface, surfaceHighest, outline, outlineVariant, error;
  KvTextTheme text;
  std::string fontFamily;                 // "KvSans"
  std::vector<std::string> fontFallbacks; // the CJK list
  int transitionMs = 220;
};

namespace brand {

inline constexpr std::string_view kSans = "KvSans";
inline constexpr std::string_view kSerif = "KvSerif";
inline constexpr std::string_view kSerifCJK = "KvSerifCJK";
const std::vector<std::string>& cjkFallbacks();

TextStyle kvSans(double size, KvTextOpts o = {});
TextStyle ui(double size, KvTextOpts o = {});
TextStyle kvFigure(double size, KvTextOpts o = {});
TextStyle kvMoney(double size, KvTextOpts o = {});
TextStyle kvTabular(KvTabularOpts o = {});
TextStyle kvDisplay(double size, KvInk color, std::optional<double> height = {});

BrandTheme brandTheme(bool dark);
// The theme's palette, or the constant light palette when it has none.
const KvColors& kv(const BrandTheme& t);
KvMetrics kvMetrics(const BrandTheme& t);
KvMotionStyle kvMotion(const BrandTheme& t);

KvColor resolve(const KvInk& ink, const KvColors& p, std::optional<KvColor> fallback = {});
KvColor roleColor(KvRole r, const KvColors& p);
// "page", "accent-soft", "on-primary": the suffix of the CSS classes kv-c-* and kv-bg-*.
std::string_view roleName(KvRole r);
KvColor onPrimary(bool dark);

// The generated stylesheet of a palette. `scope` ("" or ".kv-ledger") prefixes
// every selector; the unscoped sheet also styles the window and stock widgets.
std::string themeCss(const KvColors& p, bool dark, double textScale, std::string_view scope = "");

std::string kvInitialOf(std::string_view name);
KvTone kvToneOf(std::string_view name, bool dark);
int kvToneIndex(std::string_view name);
// Relative time of an ISO-8601 text against kv_clock::now(), in local time.
std::string kvTimeAgo(std::string_view timestamp);

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};
// The tab underline bar: `width` wide, `thickness` high, centred on the tab, resting on its bottom.
Rect tabUnderlineRect(const Rect& tab, double width, double thickness = 2);

}  // namespace brand
