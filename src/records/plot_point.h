// A point of a fitted curve as the plot-data file and the results document
// give it: a stimulus level and the fitted proportion there.
#ifndef TARNWICK_RECORDS_PLOT_POINT_H
#define TARNWICK_RECORDS_PLOT_POINT_H

namespace tarnwick {

struct PlotPoint {
  double level;
  double proportion;
};

}  // namespace tarnwick

#endif
