#include "shared/kit/zoom_math.h"

#include <algorithm>

namespace zoom_math {

namespace {
// The offset limit on one axis: half of what the picture overhangs the box.
double held(double offset, double extent, double box) {
  const double slack = (extent - box) / 2;
  return slack <= 0 ? 0 : std::clamp(offset, -slack, slack);
}
}  // namespace

double fitScale(Size picture, Size box) {
  if (picture.w <= 0 || picture.h <= 0 || box.w <= 0 || box.h <= 0) return 0;
  return std::min(box.w / picture.w, box.h / picture.h);
}

Rect placed(Size picture, Size box, const View& v) {
  const double s = fitScale(picture, box) * v.zoom;
  const double w = picture.w * s, h = picture.h * s;
  return {(box.w - w) / 2 + v.dx, (box.h - h) / 2 + v.dy, w, h};
}

View clamp(Size picture, Size box, const View& v) {
  const Rect r = placed(picture, box, {v.zoom, 0, 0});
  return {v.zoom, held(v.dx, r.w, box.w), held(v.dy, r.h, box.h)};
}

View zoomAbout(Size picture, Size box, const View& start, double zoom, double maxZoom, Point from, Point to) {
  const double z = std::clamp(zoom, 1.0, std::max(1.0, maxZoom));
  const double k = z / start.zoom;
  // The picture's point under `from`, measured from its centre, grows by k and lands on `to`.
  const double cx = box.w / 2, cy = box.h / 2;
  const View v{z, to.x - cx - (from.x - cx - start.dx) * k, to.y - cy - (from.y - cy - start.dy) * k};
  return clamp(picture, box, v);
}

View panBy(Size picture, Size box, const View& start, double x, double y) {
  return clamp(picture, box, {start.zoom, start.dx + x, start.dy + y});
}

}  // namespace zoom_math
