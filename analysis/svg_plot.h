// Inline SVG line plots for the HTML report: axes with a grid, a logarithmic or linear
// frequency axis, lines and labelled markers. The look (colours, widths) is left to the page's
// CSS through class names, so the screen and print views can differ.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace analysis {

struct PlotSeries {
    std::vector<std::pair<double, double>> points;
    std::string cssClass;  // e.g. "line", "line limit"
};

struct PlotMarker {
    double x = 0, y = 0;
    std::string label;
};

struct PlotSpec {
    std::string cssClass;  // the svg element's class, e.g. "plot plot-response"
    std::string title;
    std::string yUnit;     // "dB", "dBFS"
    bool logX = true;
    double xMin = 20, xMax = 20000, yMin = -1, yMax = 1;
    std::vector<PlotSeries> series;
    std::vector<PlotMarker> markers;
};

std::string svgPlot(const PlotSpec& plot);

// Escapes &, <, >, " for HTML text and attributes; a tab, CR or LF is a space, another
// control character U+FFFD.
std::string escapeHtml(const std::string& text);

}  // namespace analysis
