/*
 * Turns palettes and style options into text styles, a theme record and a generated GTK
 * stylesheet, and derives avatar initials, avatar tones and relative times from plain strings. The
 * style builders store a role or a fixed colour, which resolve later turns into a real one against
 * a palette. The stylesheet and the styles meet through class names: what cssClass and roleName
 * return must match what themeCss writes, so change them together. Rules are emitted in a
 * deliberate order, as later ones override earlier ones of equal weight. The only state kept
 * between calls is the fallback list and a break iterator for each thread.
 */
#include "shared/kit/brand.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "runtime/kv_clock.h"
#include "shared/kit/motion_math.h"

// Order is preference: the brand's face comes first and the CJK fonts serve the glyphs it lacks.
// The display family tries its own CJK face before the shared fallbacks.
std::vector<std::string> TextStyle::families() const {
  std::vector<std::string> out;
  switch (family) {
    case KvFamily::sans: out.emplace_back(brand::kSans); break;
    case KvFamily::serif: out.emplace_back(brand::kSerif); break;
    case KvFamily::display:
      out.emplace_back(brand::kSerif);
      out.emplace_back(brand::kSerifCJK);
      break;
  }
  for (const auto& f : brand::cjkFallbacks()) out.push_back(f);
  return out;
}

// Only the serif family looks at features. Exactly "onum" gives kv-figure, no features give
// kv-serif, and anything else, such as "tnum" with "lnum", gives kv-tabular. Size, weight and
// colour are not part of the class, so they must reach the widget some other way.
std::string TextStyle::cssClass() const {
  if (family == KvFamily::display) return "kv-display";
  if (family == KvFamily::sans) return "kv-sans";
  if (features.size() == 1 && features[0] == "onum") return "kv-figure";
  return features.empty() ? "kv-serif" : "kv-tabular";
}

namespace brand {

const std::vector<std::string>& cjkFallbacks() {
  static const std::vector<std::string> l{"PingFang SC", "Noto Sans CJK SC", "Heiti SC"};
  return l;
}

namespace {
// Letter spacing and shadows keep their empty defaults. An unset size, weight or height stays
// unset, so code reading the style must cope with that.
TextStyle build(KvFamily fam, std::optional<double> size, const KvInk& c, std::optional<int> w,
                std::optional<double> h, std::vector<std::string> feats) {
  TextStyle s;
  s.family = fam;
  s.size = size;
  s.color = c;
  s.weight = w;
  s.height = h;
  s.features = std::move(feats);
  return s;
}
}  // namespace

TextStyle kvSans(double size, KvTextOpts o) {
  return build(KvFamily::sans, size, o.color, o.fontWeight, o.height, {});
}
TextStyle ui(double size, KvTextOpts o) { return kvSans(size, std::move(o)); }
TextStyle kvFigure(double size, KvTextOpts o) {
  return build(KvFamily::serif, size, o.color, o.fontWeight, o.height, {"onum"});
}
// An unset weight becomes 600 here, while kvSans and kvFigure leave it unset.
TextStyle kvMoney(double size, KvTextOpts o) {
  return build(KvFamily::serif, size, o.color, o.fontWeight.value_or(600), o.height, {"tnum", "lnum"});
}
// The size is optional here, unlike in the other builders, so the style may come out without one.
// The weight falls back to 400, and shadows are passed on.
TextStyle kvTabular(KvTabularOpts o) {
  auto s = build(KvFamily::serif, o.fontSize, o.color, o.fontWeight.value_or(400), o.height,
                 {"tnum", "lnum"});
  s.shadows = std::move(o.shadows);
  return s;
}
TextStyle kvDisplay(double size, KvInk color, std::optional<double> height) {
  return build(KvFamily::display, size, color, 600, height, {});
}

KvColor onPrimary(bool dark) { return dark ? KvColor::hex(0x1B1A17) : KvColor::hex(0xFBFAF6); }

// The palette is copied into the theme. The scheme fields are fixed colours taken from it, but the
// text styles hold roles, so they still have to be resolved against a palette before drawing.
BrandTheme brandTheme(bool dark) {
  const KvColors& p = brand_palette::of(dark);
  BrandTheme t;
  t.dark = dark;
  t.colors = p;
  t.metrics = KvMetrics{};
  t.motion = KvMotionStyle{true};
  t.primary = p.accent;
  t.onPrimary = onPrimary(dark);
  t.surface = p.surface;
  t.onSurface = p.ink;
  t.surfaceHighest = p.raised;
  t.outline = p.secondary;
  t.outlineVariant = p.hairline;
  t.error = p.red;
  t.text.headlineSmall = kvSans(26, {KvRole::ink, 600, 1.3});
  t.text.titleLarge = kvSans(21, {KvRole::ink, 600, 1.35});
  t.text.titleMedium = kvSans(17, {KvRole::ink, 600, 1.35});
  t.text.titleSmall = kvSans(14.5, {KvRole::ink, 600, {}});
  t.text.bodyMedium = kvSans(15, {KvRole::ink, {}, 1.6});
  t.text.bodySmall = kvSans(12.5, {KvRole::secondary, {}, 1.55});
  t.text.labelSmall = kvSans(11, {KvRole::secondary, {}, {}});
  t.fontFamily = std::string(kSans);
  t.fontFallbacks = cjkFallbacks();
  return t;
}

// When the theme carries colours, the reference points inside it, so the theme must outlive the
// result; do not call this on a temporary.
const KvColors& kv(const BrandTheme& t) { return t.colors ? *t.colors : brand_palette::light(); }
KvMetrics kvMetrics(const BrandTheme& t) { return t.metrics.value_or(KvMetrics{}); }
KvMotionStyle kvMotion(const BrandTheme& t) { return t.motion.value_or(KvMotionStyle{true}); }

KvColor roleColor(KvRole r, const KvColors& p) {
  switch (r) {
    case KvRole::page: return p.page;
    case KvRole::surface: return p.surface;
    case KvRole::raised: return p.raised;
    case KvRole::ink: return p.ink;
    case KvRole::secondary: return p.secondary;
    case KvRole::tertiary: return p.tertiary;
    case KvRole::hairline: return p.hairline;
    case KvRole::accent: return p.accent;
    case KvRole::accentSoft: return p.accentSoft;
    case KvRole::green: return p.green;
    case KvRole::amber: return p.amber;
    case KvRole::red: return p.red;
    case KvRole::deep: return p.deep;
    case KvRole::blue: return p.blue;
    // The palette has no field for this role, so darkness is inferred from the ink: a palette gets
    // the dark value just when its ink equals the dark palette's.
    case KvRole::onPrimary: return onPrimary(p.ink == brand_palette::dark().ink);
  }
  // Reached only by a value outside the enum.
  return p.ink;
}

// Indexed by the enum's number, so the names must follow KvRole's order with one for each role.
// They become part of CSS class names, so renaming one also changes the classes widgets have to
// carry.
std::string_view roleName(KvRole r) {
  static constexpr std::string_view names[] = {"page", "surface", "raised", "ink", "secondary",
      "tertiary", "hairline", "accent", "accent-soft", "green", "amber", "red", "deep", "blue",
      "on-primary"};
  return names[int(r)];
}

// A fixed colour beats a role, and a role beats the fallback. With none of them the palette's ink
// is used, so every input yields a colour.
KvColor resolve(const KvInk& ink, const KvColors& p, std::optional<KvColor> fallback) {
  if (ink.color) return *ink.color;
  if (ink.role) return roleColor(*ink.role, p);
  return fallback.value_or(p.ink);
}

namespace {

// Each name is quoted because some contain spaces, as in "KvSans", "PingFang SC".
std::string familyCss(const TextStyle& s) {
  std::string out;
  for (const auto& f : s.families()) {
    if (!out.empty()) out += ", ";
    out += "\"" + f + "\"";
  }
  return out;
}

std::string px(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2fpx", v);
  return b;
}

// Collects CSS text in call order, which matters because the later of two equally specific rules
// wins. It keeps a view of the scope and not a copy, so that string must outlive the sheet.
class Sheet {
 public:
  explicit Sheet(std::string_view scope) : scope_(scope) {}
  // Splits the list at commas and prefixes every part, since one prefix in front of the whole list
  // would bind to its first part only. With scope ".kv-ledger", "menu, .menu" becomes ".kv-ledger
  // menu, .kv-ledger .menu". Do not pass a selector with a comma inside brackets, such as :not(a,
  // b), as it would be cut in two.
  void rule(std::string_view selectors, const std::string& body) {
    std::string sel;
    size_t start = 0;
    // The <= lets an empty list run once, which leaves the bare scope as the selector; themeCss
    // relies on this to style the scope element itself.
    while (start <= selectors.size()) {
      size_t comma = selectors.find(',', start);
      if (comma == std::string_view::npos) comma = selectors.size();
      std::string_view one = selectors.substr(start, comma - start);
      while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
      if (!sel.empty()) sel += ", ";
      if (!scope_.empty()) sel += std::string(scope_) + " ";
      sel += one;
      start = comma + 1;
    }
    out_ << sel << " { " << body << " }\n";
  }
  // A colour definition has no selector, so the scope does not apply to it.
  void define(std::string_view name, const std::string& colour) {
    out_ << "@define-color " << name << " " << colour << ";\n";
  }
  std::string str() const { return out_.str(); }

 private:
  std::string_view scope_;
  std::ostringstream out_;
};

}  // namespace

// General rules come before their variants and states, so keep that order when adding one. A
// scoped sheet repeats the shared rules with its own palette and leaves out the blocks guarded by
// root, such as the window's rule and the font classes. The text scale reaches font sizes alone:
// at 1.5 a 14 px label becomes 21.00px, while padding, heights and radii stay as written.
std::string themeCss(const KvColors& p, bool dark, double s, std::string_view scope) {
  Sheet css(scope);
  const bool root = scope.empty();
  const std::string onP = onPrimary(dark).css();
  auto font = [&](double size, int weight) {
    return "font-size: " + px(size * s) + "; font-weight: " + std::to_string(weight) + ";";
  };
  if (root) {
    // GTK 3 draws an entry's placeholder in this named colour (grey when undefined).
    css.define("placeholder_text_color", p.secondary.css());
    const TextStyle sans = kvSans(15);
    css.rule("window.kv-window, .kv-root",
             "background-color: " + p.page.css() + "; color: " + p.ink.css() +
                 "; font-family: " + familyCss(sans) + "; font-size: " + px(15 * s) + ";");
    css.rule(".kv-sans", "font-family: " + familyCss(sans) + ";");
    // The builders are called just for their families; the size of 1 never reaches the sheet.
    css.rule(".kv-serif", "font-family: " + familyCss(kvFigure(1)) + ";");
    // The features switched on here and for kv-tabular must agree with those that make cssClass
    // choose these names.
    css.rule(".kv-figure", "font-family: " + familyCss(kvFigure(1)) + "; font-feature-settings: \"onum=1\";");
    css.rule(".kv-tabular", "font-family: " + familyCss(kvMoney(1)) +
                                "; font-feature-settings: \"tnum=1, lnum=1\";");
    css.rule(".kv-display", "font-family: " + familyCss(kvDisplay(1, KvRole::ink)) + ";");
    // Ligatures let a label hold an icon's name and show its glyph.
    css.rule(".kv-icon", "font-family: \"Material Icons\"; font-feature-settings: \"liga=1\";");
    css.rule(".kv-icon-outlined", "font-family: \"Material Icons Outlined\"; font-feature-settings: \"liga=1\";");
  } else {
    // The empty selector stands for the scope element; texts inside inherit this ink unless a rule
    // colours them.
    css.rule("", "color: " + p.ink.css() + ";");
  }
  // Walks the enum by number up to onPrimary, so that role must stay last: one added after it
  // would get no classes.
  for (int r = 0; r <= int(KvRole::onPrimary); ++r) {
    const auto role = KvRole(r);
    const std::string name(roleName(role));
    // The dark flag decides this colour, not roleColor, which would infer it from the palette's
    // ink.
    const std::string c = role == KvRole::onPrimary ? onP : roleColor(role, p).css();
    css.rule(".kv-c-" + name, "color: " + c + ";");
    css.rule(".kv-bg-" + name, "background-color: " + c + ";");
  }
  const std::string hair = p.hairline.css();
  css.rule(".kv-card", "background-color: " + p.surface.css() + "; border: 1px solid " + hair +
                           "; border-radius: 12px;");
  css.rule(".kv-card.kv-card-accent", "border-color: " + p.accent.css() + ";");
  // Sliders fill with the brand's accent instead of the toolkit's blue.
  css.rule("scale highlight", "background-color: " + p.accent.css() + "; border-color: " + p.accent.css() + ";");
  css.rule(".kv-group", "background-color: " + p.surface.css() + "; border: 1px solid " + hair +
                            "; border-radius: 12px;");
  css.rule(".kv-divider", "background-color: " + hair + "; min-height: 1px; min-width: 1px;");
  css.rule(".kv-pledge", "background-color: " + p.accentSoft.css() + "; border-radius: 12px;");
  // A bare tap area: a flat button whose press tints what lies under it.
  const std::string reset =
      "background-image: none; background-color: transparent; border: none; box-shadow: none;"
      " text-shadow: none; -gtk-icon-shadow: none; outline-color: transparent;";
  // The press tint is an image over the tap's own background, so a tinted tap keeps its tint.
  auto wash = [](KvColor c) { return "background-image: linear-gradient(" + c.css() + ", " + c.css() + ");"; };
  css.rule("button.kv-tap", reset + " padding: 0; margin: 0; min-height: 0; min-width: 0; color: inherit;");
  css.rule("button.kv-tap:hover", wash(p.ink.withAlpha(0.04)));
  // Has to follow the hover rule: a pressed button under the pointer matches both, they weigh the
  // same, and the later one wins.
  css.rule("button.kv-tap:active", wash(p.ink.withAlpha(0.10)));
  // The extra class makes this outrank the hover and press rules above, so an inert tap shows no
  // tint.
  css.rule("button.kv-tap.kv-inert:hover, button.kv-tap.kv-inert:active", "background-image: none;");
  css.rule("button.kv-tap.kv-round", "border-radius: 999px;");
  css.rule("button.kv-tap.kv-r8", "border-radius: 8px;");
  // Tints inside rounded boxes follow the box's inner corners (radius 12 less the 1 px border).
  css.rule(".kv-card > button.kv-tap", "border-radius: 11px;");
  // A lone row is both first and last child, so it matches this rule and the next and gets all
  // four corners rounded.
  css.rule(".kv-group > button.kv-tap:first-child", "border-top-left-radius: 11px; border-top-right-radius: 11px;");
  css.rule(".kv-group > button.kv-tap:last-child",
           "border-bottom-left-radius: 11px; border-bottom-right-radius: 11px;");
  css.rule("button.kv-tap.kv-retry", "background-color: " + p.red.withAlpha(0.12).css() + ";");
  // The reset opens the body because later declarations win: it clears the desktop theme's look,
  // and the fill, colour and size after it then take hold. Placed last, it would wipe out the
  // fill.
  css.rule("button.kv-filled",
           reset + " background-color: " + p.accent.css() + "; color: " + onP +
               "; border-radius: 8px; min-height: 48px; min-width: 64px; padding: 0 24px; " + font(15, 600));
  // A filled button for what cannot be undone: the error colour instead of the accent.
  css.rule("button.kv-filled.kv-danger-filled", "background-color: " + p.red.css() + ";");
  // The hover and press tints are images and leave background-color alone, so the same two rules
  // serve both the accent and the danger fill.
  css.rule("button.kv-filled:hover", "background-image: linear-gradient(" + KvColor::hex(0xFFFFFF).withAlpha(0.08).css() +
                                         ", " + KvColor::hex(0xFFFFFF).withAlpha(0.08).css() + ");");
  css.rule("button.kv-filled:active", "background-image: linear-gradient(" + p.ink.withAlpha(0.12).css() +
                                          ", " + p.ink.withAlpha(0.12).css() + ");");
  // Labels follow their button's colour, so the variant and disabled rules below need to set it
  // only on the button.
  css.rule("button.kv-filled label, button.kv-outlined label, button.kv-text label, button.kv-tonal label",
           "color: inherit;");
  // Tonal: the accent on its soft tint, for the second action beside a filled one.
  css.rule("button.kv-tonal", reset + " background-color: " + p.accentSoft.css() + "; color: " + p.accent.css() +
                                  "; border-radius: 8px; min-height: 44px; min-width: 64px; padding: 0 16px; " +
                                  font(14, 600));
  css.rule("button.kv-tonal:hover", "background-image: linear-gradient(" + p.accent.withAlpha(0.06).css() + ", " +
                                        p.accent.withAlpha(0.06).css() + ");");
  css.rule("button.kv-outlined", reset + " color: " + p.ink.css() + "; border: 1px solid " + hair +
                                     "; border-radius: 8px; min-height: 44px; min-width: 64px; padding: 0 16px; " +
                                     font(14, 500));
  css.rule("button.kv-text", reset + " color: " + p.accent.css() +
                                 "; border-radius: 8px; min-height: 44px; min-width: 48px; padding: 0 12px; " +
                                 font(14, 500));
  // These two have no fill to preserve, so their hover tint can be the background colour itself.
  css.rule("button.kv-outlined:hover, button.kv-text:hover",
           "background-color: " + p.ink.withAlpha(0.04).css() + ";");
  css.rule("button.kv-text.kv-link-blue", "color: " + p.blue.css() + ";");
  // A text button for what cannot be undone, in the error colour.
  css.rule("button.kv-text.kv-danger-text", "color: " + p.red.css() + ";");
  css.rule("button.kv-text.kv-compact", "min-height: 32px; min-width: 0; padding: 0 6px; " + font(11, 500));
  // Disabled, in every style: ink at 12 % where the button has a fill or a side and 38 % on
  // its text, with no hover or press tint.
  const std::string offFill = p.ink.withAlpha(0.12).css(), offInk = p.ink.withAlpha(0.38).css();
  // Must stay after the danger rule: button.kv-filled:disabled and
  // button.kv-filled.kv-danger-filled weigh the same, so order alone lets the disabled look win.
  // Clearing the image also drops the hover and press tints set above.
  css.rule("button.kv-filled:disabled, button.kv-tonal:disabled",
           "background-color: " + offFill + "; background-image: none; color: " + offInk + ";");
  css.rule("button.kv-outlined:disabled",
           "border-color: " + offFill + "; background-color: transparent; background-image: none; color: " + offInk +
               ";");
  // For the same reason this follows the blue and danger text variants, whose colours it has to
  // replace.
  css.rule("button.kv-text:disabled", "background-color: transparent; background-image: none; color: " + offInk + ";");
  // Tap areas and chips colour their own texts and marks: the whole of them fades.
  css.rule("button.kv-tap:disabled:not(.kv-filled):not(.kv-tonal):not(.kv-outlined):not(.kv-text)",
           "opacity: 0.38; background-image: none;");
  const std::string ease = " transition: all 120ms cubic-bezier(0.2, 0.8, 0.2, 1.0);";
  css.rule("button.kv-chip", reset + " border: 1px solid " + hair + "; border-radius: 999px; padding: 6px 13px;" +
                                 " min-height: 0; min-width: 0;" + ease);
  css.rule("button.kv-chip.kv-dense", "padding: 3px 9px;");
  css.rule("button.kv-chip.kv-selected", "background-color: " + p.ink.css() + "; border-color: " + p.ink.css() + ";");
  // An ink wash would not show on the ink fill, so a selected chip is tinted with the page colour.
  // The added class also outranks the plain tap rules.
  css.rule("button.kv-chip.kv-selected:hover", wash(p.page.withAlpha(0.10)));
  css.rule("button.kv-chip.kv-selected:active", wash(p.page.withAlpha(0.18)));
  css.rule(".kv-segmented", "background-color: " + p.raised.css() + "; border: 1px solid " + hair +
                                "; border-radius: 8px;");
  // The box has a radius of 8 and a 1 px border, so its inner corners are 8 - 1 = 7.
  css.rule(".kv-segmented > button.kv-segment:first-child",
           "border-top-left-radius: 7px; border-bottom-left-radius: 7px;");
  css.rule(".kv-segmented > button.kv-segment:last-child",
           "border-top-right-radius: 7px; border-bottom-right-radius: 7px;");
  // The line sits on the left of every segment but the first, so three segments get two dividers
  // and none touches the box's own border.
  css.rule(".kv-segmented > button.kv-segment:not(:first-child)", "border-left: 1px solid " + hair + ";");
  css.rule(".kv-segmented > button.kv-segment.kv-selected", "background-color: " + p.surface.css() + ";");
  // Kept out of scoped sheets, where the prefix would match the card only as a descendant of the
  // scope element.
  if (root) {
    css.rule(".kv-ledger-card", "background-color: " + p.deep.css() + "; border-radius: 12px;" +
                                    (dark ? " border: 1px solid " + KvColor::hex(0xFFFFFF, 0x1F).css() + ";" : ""));
    // The dark card has a 1 px border, so its tap corners are 12 - 1 = 11; the light card has none
    // and keeps the full 12.
    css.rule(".kv-ledger-card > button.kv-tap", dark ? "border-radius: 11px;" : "border-radius: 12px;");
  }
  css.rule(".kv-dialog", "background-color: " + p.surface.css() + "; color: " + p.ink.css() + "; border-radius: 18px;");
  css.rule(".kv-sheet", "background-color: " + p.surface.css() + "; color: " + p.ink.css() + ";");
  // Date pickers: the chosen day in the brand's accent, not the desktop theme's blue.
  css.rule(".kv-dialog calendar:selected", "background-color: " + p.accent.css() + "; color: " + p.surface.css() +
                                               "; border-radius: 6px;");
  // Ink and page swap roles here, so the bar contrasts with the page in either theme.
  css.rule(".kv-snackbar", "background-color: " + p.ink.css() + "; color: " + p.page.css() +
                               "; border-radius: 999px; " + font(13.5, 400));
  css.rule(".kv-snackbar label", "color: " + p.page.css() + ";");
  css.rule(".kv-snackbar-action", "color: " + p.accentSoft.css() + ";");
  css.rule(".kv-appbar", "background-color: " + p.page.css() + "; color: " + p.ink.css() + ";");
  // The wide bar takes the app bar's own colour (page), edge to edge.
  css.rule(".kv-wide-appbar", "background-color: " + p.page.css() + "; transition: background-color 200ms;");
  css.rule(".kv-navbar, .kv-rail", "background-color: " + p.surface.css() + ";");
  // The minimum width of 8 plus 4 px of padding on each side makes 16, equal to the minimum
  // height, so a badge with one narrow digit comes out round.
  css.rule(".kv-badge", "background-color: " + p.red.css() + "; color: " + p.surface.css() +
                            "; border-radius: 999px; padding: 0 4px; min-height: 16px; min-width: 8px;");
  css.rule("entry.kv-field", "background-image: none; background-color: " + p.raised.css() +
                                 "; color: " + p.ink.css() + "; border: 1px solid " + hair +
                                 "; border-radius: 12px; padding: 13px 16px; box-shadow: none; " + font(14.5, 400));
  // Focused: a 1.5 px accent side, the border's 1 px and half a pixel inside it, so nothing moves.
  css.rule("entry.kv-field:focus", "border-color: " + p.accent.css() + "; box-shadow: inset 0 0 0 0.5px " +
                                       p.accent.css() + ";");
  css.rule("entry.kv-field.kv-dense", "padding: 8px 12px;");
  if (root) {
    // A stock entry (pages should use KvField) at least takes the brand's focus side and caret,
    // not the desktop theme's blue.
    css.rule("entry:focus",
             "border-color: " + p.accent.css() + "; box-shadow: inset 0 0 0 0.5px " + p.accent.css() + ";");
    css.rule("entry", "caret-color: " + p.accent.css() + ";");
    css.rule("entry selection, label selection",
             "background-color: " + p.accentSoft.css() + "; color: " + p.ink.css() + ";");
    // Popup menus are windows of their own: they take the brand's face, surface and hover here
    // (their rounded corners, where the screen composites, come with the installed sheet).
    css.rule("menu, .menu, .context-menu",
             "background-color: " + p.surface.css() + "; color: " + p.ink.css() + "; border: 1px solid " + hair +
                 "; padding: 6px 0; font-family: " + familyCss(kvSans(1)) + "; " + font(14, 400));
    css.rule("menu menuitem", "padding: 8px 16px; min-height: 20px; color: " + p.ink.css() + ";");
    css.rule("menu menuitem:hover",
             "background-color: " + p.ink.withAlpha(0.06).css() + "; color: " + p.ink.css() + ";");
    css.rule("menu menuitem:disabled", "color: " + p.ink.withAlpha(0.38).css() + ";");
    // Lets the hover and disabled colours set on the item reach its label.
    css.rule("menu menuitem label", "color: inherit;");
  }
  // A multi-line field looks like the one-line ones: the box carries the border, the text
  // view inside it the field's colour.
  css.rule("frame.kv-text-area", "background-color: " + p.raised.css() + "; border-radius: 12px;");
  css.rule("frame.kv-text-area > border", "border: 1px solid " + hair + "; border-radius: 12px;");
  // The inner text node paints a background of its own, so both nodes have to be transparent for
  // the frame's fill to show through.
  css.rule(".kv-text-area textview, .kv-text-area textview text",
           "background-color: transparent; color: " + p.ink.css() + ";");
  css.rule(".kv-text-area scrolledwindow", "border: none; background-color: transparent;");
  if (root) {
    // Keeps scrolling containers from painting the desktop theme's background over the page
    // colour.
    css.rule("scrolledwindow, viewport", "background-color: transparent;");
    css.rule("spinner", "color: " + p.accent.css() + ";");
    css.rule("progressbar trough", "background-color: " + p.raised.css() + "; border: none; min-height: 4px;");
    css.rule("progressbar progress", "background-color: " + p.accent.css() + "; border: none; min-height: 4px;");
    css.rule("tooltip", "background-color: " + p.ink.css() + "; color: " + p.page.css() + ";");
  }
  return css.str();
}

// Gives the short text for an avatar. A blank name gives "·". A name starting with anything but an
// ASCII letter gives its first whole character, so "Éva" gives "É". Otherwise the first two ASCII
// letters found are uppercased, wherever they stand: "Anna Bell" gives "AN", "J. Doe" gives "JD"
// and "a" gives "A".
std::string kvInitialOf(std::string_view name) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
  // Trim white space as the toolkit does (Unicode White_Space).
  int32_t b = 0, e = u.length();
  while (b < e && u_isUWhiteSpace(u.char32At(b))) b = u.moveIndex32(b, 1);
  // Steps back by code point, not by UTF-16 unit, so a surrogate pair at the end is read whole.
  // The index prev is where the last character starts, and it becomes the new end if that
  // character is a space.
  while (e > b) {
    const int32_t prev = u.moveIndex32(e, -1);
    if (!u_isUWhiteSpace(u.char32At(prev))) break;
    e = prev;
  }
  if (b >= e) return "·";
  icu::UnicodeString trimmed(u, b, e - b);
  // Making a break iterator costs more than the rest of this: one per thread, made once.
  static thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  // One UTF-16 unit is the fallback when no break iterator could be made.
  int32_t end = 1;
  if (it) {
    // The iterator outlives this call's string, so each call must set its own text before moving.
    // From the start, next() gives the end of the first grapheme, which keeps an emoji or a letter
    // with combining marks in one piece; max covers the negative value ICU returns when there is
    // no further boundary.
    it->setText(trimmed);
    end = std::max<int32_t>(it->next(), 1);
  }
  icu::UnicodeString first(trimmed, 0, end);
  std::string out;
  const char16_t c0 = trimmed.charAt(0);
  const bool asciiLetter = (c0 >= u'A' && c0 <= u'Z') || (c0 >= u'a' && c0 <= u'z');
  // Digits and punctuation take this path too: "7up" gives "7".
  if (c0 >= 128 || !asciiLetter) {
    first.toUTF8String(out);
    return out;
  }
  // Skips everything that is not an ASCII letter, so spaces, dots and accented letters never fill
  // the second place.
  for (int32_t i = 0; i < trimmed.length() && out.size() < 2; ++i) {
    const char16_t c = trimmed.charAt(i);
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) out += char(g_ascii_toupper(char(c)));
  }
  return out;
}

// Hashes UTF-16 units with factor 31, keeping 31 bits so the value stays non-negative. "ab" gives
// 97 * 31 + 98 = 3105, and 3105 % 6 = 3. An empty name gives 0. The name is not trimmed, so stray
// spaces can change the tone. Changing the factor, the mask or the 6 would recolour existing
// avatars.
int kvToneIndex(std::string_view name) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
  uint32_t h = 0;
  for (int32_t i = 0; i < u.length(); ++i) h = (h * 31u + uint32_t(u.charAt(i))) & 0x7FFFFFFFu;
  return int(h % 6);
}

// The index runs from 0 to 5, so the tone tables for light and dark both need at least six
// entries.
KvTone kvToneOf(std::string_view name, bool dark) {
  return brand_palette::toneTable(dark)[size_t(kvToneIndex(name))];
}

namespace {

using DT = std::unique_ptr<GDateTime, decltype(&g_date_time_unref)>;

// Reads an ISO-8601 text loosely and returns it in local time, or null when it is blank or GLib
// cannot parse it. Callers have to check for null before using the result.
DT parseLenient(std::string_view text) {
  std::string s(text);
  while (!s.empty() && g_ascii_isspace(s.back())) s.pop_back();
  while (!s.empty() && g_ascii_isspace(s.front())) s.erase(s.begin());
  if (s.empty()) return DT(nullptr, g_date_time_unref);
  // Position 10 follows a YYYY-MM-DD date; a space there becomes the T that separates date from
  // time.
  if (s.size() > 10 && s[10] == ' ') s[10] = 'T';
  // A bare date, ten characters with dashes or eight without, gets midnight added because GLib's
  // parser needs a time part.
  if (s.size() == 10 || (s.size() == 8 && s.find('-') == std::string::npos)) s += "T00:00:00";
  // The local zone applies only to a text without an offset of its own.
  GTimeZone* local = g_time_zone_new_local();
  GDateTime* t = g_date_time_new_from_iso8601(s.c_str(), local);
  g_time_zone_unref(local);
  if (t == nullptr) return DT(nullptr, g_date_time_unref);
  // Moves a text with another offset to local time, so the hour and day read later are the user's:
  // 10:00 UTC becomes 18:00 at UTC+8.
  DT out(g_date_time_to_local(t), g_date_time_unref);
  g_date_time_unref(t);
  return out;
}

// Takes the time from kv_clock and not the system directly, so relative times follow whatever that
// clock reports.
DT localNow() {
  const int64_t ms = kv_clock::nowMs();
  // C++ division rounds towards zero, so negative times need one second less to round down: -1 ms
  // becomes second -1 plus 999 ms.
  GDateTime* base = g_date_time_new_from_unix_local(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int64_t rest = ((ms % 1000) + 1000) % 1000;
  DT out(g_date_time_add(base, rest * G_TIME_SPAN_MILLISECOND), g_date_time_unref);
  g_date_time_unref(base);
  return out;
}

// Compares calendar fields as each value holds them, so both must be in the same zone; here both
// are local.
bool sameDay(GDateTime* a, GDateTime* b) {
  return g_date_time_get_year(a) == g_date_time_get_year(b) &&
         g_date_time_get_day_of_year(a) == g_date_time_get_day_of_year(b);
}

std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

}  // namespace

// Tries the forms from nearest to farthest: just now, minutes, hours today, yesterday with its
// time, then a date. Minutes come before the day check, so 20 minutes ago stays in minutes even
// across midnight. At 00:30, a time 90 minutes back is not today and reads "昨天 23:00". An
// unreadable text gives an empty string.
std::string kvTimeAgo(std::string_view timestamp) {
  DT t = parseLenient(timestamp);
  if (!t) return "";
  DT now = localNow();
  const GTimeSpan d = g_date_time_difference(now.get(), t.get());
  const std::string hm = two(g_date_time_get_hour(t.get())) + ":" + two(g_date_time_get_minute(t.get()));
  // A time ahead of the clock skips the relative forms and prints as month/day with its time.
  if (d >= 0) {
    const int64_t minutes = d / G_TIME_SPAN_MINUTE;
    if (minutes < 1) return "刚刚";
    if (minutes < 60) return std::to_string(minutes) + " 分钟前";
    // At least 60 minutes have passed here, so the count starts at 1; the division rounds down,
    // and 119 minutes still read as one hour.
    if (sameDay(t.get(), now.get())) return std::to_string(d / G_TIME_SPAN_HOUR) + " 小时前";
    GDateTime* midnight = g_date_time_new_local(g_date_time_get_year(now.get()), g_date_time_get_month(now.get()),
                                                g_date_time_get_day_of_month(now.get()), 0, 0, 0);
    GDateTime* yesterday = g_date_time_add(midnight, -24 * G_TIME_SPAN_HOUR);
    const bool isYesterday = sameDay(t.get(), yesterday);
    g_date_time_unref(yesterday);
    g_date_time_unref(midnight);
    // Tested before the year, so on the first day of a year the day before still reads as
    // yesterday.
    if (isYesterday) return "昨天 " + hm;
    if (g_date_time_get_year(t.get()) != g_date_time_get_year(now.get()))
      return std::to_string(g_date_time_get_year(t.get())) + "/" + std::to_string(g_date_time_get_month(t.get())) +
             "/" + std::to_string(g_date_time_get_day_of_month(t.get()));
  }
  return std::to_string(g_date_time_get_month(t.get())) + "/" +
         std::to_string(g_date_time_get_day_of_month(t.get())) + " " + hm;
}

// The bar's centre line lies 1 px above the tab's bottom, half the default thickness. For a tab at
// y 0 and 48 high, cy is 47 and a 2 px bar spans 46 to 48. A bar wider than the tab sticks out
// equally on both sides.
Rect tabUnderlineRect(const Rect& tab, double width, double thickness) {
  const double cx = tab.x + tab.w / 2;
  const double cy = tab.y + tab.h - 1;
  return {cx - width / 2, cy - thickness / 2, width, thickness};
}

}  // namespace brand
