// The arithmetic of the pan-and-zoom surface, apart from any widget: a picture fitted
// whole into a box and centred, zoomed by a factor of that fit about a point, and
// panned only as far as keeps the box covered.
#pragma once

namespace zoom_math {

struct Size {
  double w = 0, h = 0;
};

struct Point {
  double x = 0, y = 0;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// What the surface shows: `zoom` times the fit (1 = the whole picture), its centre
// moved by (dx, dy) from the box's centre.
struct View {
  double zoom = 1;
  double dx = 0, dy = 0;
};

// The scale that fits the whole picture in the box (small pictures grow to it); 0 when
// either is empty.
double fitScale(Size picture, Size box);
// Where the picture is drawn in box coordinates.
Rect placed(Size picture, Size box, const View& v);
// `v` with its offsets held so the picture's edges never come inside the box, and on an
// axis where the picture is not larger than the box, centred on it.
View clamp(Size picture, Size box, const View& v);
// `start` zoomed to `zoom` (held to 1..maxZoom) so that the picture's point that was under
// `from` comes under `to` (the same point for the wheel; the moved centre of a pinch), clamped.
View zoomAbout(Size picture, Size box, const View& start, double zoom, double maxZoom, Point from, Point to);
inline View zoomAbout(Size picture, Size box, const View& start, double zoom, double maxZoom, Point at) {
  return zoomAbout(picture, box, start, zoom, maxZoom, at, at);
}
// `start` moved by (x, y), clamped.
View panBy(Size picture, Size box, const View& start, double x, double y);

}  // namespace zoom_math
