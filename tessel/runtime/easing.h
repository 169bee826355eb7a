// Cubic Bézier easing curves, shared by page transitions and the kit's motion.
#pragma once

struct Cubic {
  double x1, y1, x2, y2;
  // The eased value at t in 0..1 (CSS cubic-bezier semantics; the ends are exact).
  double at(double t) const;
};
