// The arithmetic of a list whose rows are dragged to a new place: where a row lands and
// how far the others step aside while it is held. GTK-free.
#pragma once

#include <vector>

namespace reorder_math {

// The final place of row `from` (heights in order, rows stacked from 0) let go `dy` px
// from where it started: the number of the other rows whose middle lies above the moved
// row's middle, so the index counts the list without the moved row.
int dropIndex(const std::vector<double>& heights, int from, double dy);

// How far row `i` is drawn from its place while row `from` is held over place `to`: the
// rows between step by the moved row's height; the moved row itself is not counted.
double shiftOf(const std::vector<double>& heights, int from, int to, int i);

}  // namespace reorder_math
