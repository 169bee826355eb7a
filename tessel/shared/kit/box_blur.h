// A Gaussian blur of an image surface, as three box blurs along rows and columns. Works
// on A8 and on (premultiplied) ARGB32 surfaces, each byte of a pixel on its own. GTK-free.
#pragma once

#include <cairo.h>

namespace box_blur {

// The box size whose three passes come closest to standard deviation `sigma` px.
int boxSize(double sigma);
// Blurs `surface` in place by `sigma` px both ways.
void gaussian(cairo_surface_t* surface, double sigma);

}  // namespace box_blur
