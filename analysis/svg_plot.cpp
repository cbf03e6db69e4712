#include "analysis/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace analysis {
namespace {

constexpr double kWidth = 720, kHeight = 300;
constexpr double kLeft = 60, kRight = 16, kTop = 28, kBottom = 36;

std::string fmt(double v, const char* format = "%.1f") {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string frequencyText(double f) {
    if (f >= 1000) return fmt(f / 1000, f >= 10000 || std::fmod(f, 1000) == 0 ? "%.0fk" : "%.1fk");
    return fmt(f, "%.0f");
}

// A step of 1, 2 or 5 times a power of ten giving about `count` ticks over span.
double niceStep(double span, int count) {
    const double raw = span / count;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10 * power;
}

struct Axes {
    const PlotSpec& s;
    double x(double v) const {
        const double t = s.logX ? std::log(std::max(v, s.xMin) / s.xMin) / std::log(s.xMax / s.xMin)
                                : (v - s.xMin) / (s.xMax - s.xMin);
        return kLeft + t * (kWidth - kLeft - kRight);
    }
    double y(double v) const {
        const double t = (std::clamp(v, s.yMin, s.yMax) - s.yMin) / (s.yMax - s.yMin);
        return kHeight - kBottom - t * (kHeight - kTop - kBottom);
    }
};

}  // namespace

std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': case '\n': case '\r': out += ' '; break;
        default:
            // Control characters (a card's serial may hold any byte) are no HTML text.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) out += "&#xFFFD;";
            else out += c;
        }
    }
    return out;
}

std::string svgPlot(const PlotSpec& s) {
    const Axes a{s};
    std::ostringstream o;
    o << "<svg class=\"" << escapeHtml(s.cssClass) << "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
      << kWidth << " " << kHeight << "\" role=\"img\" aria-label=\"" << escapeHtml(s.title) << "\">\n";
    o << "<text class=\"title\" x=\"" << kLeft << "\" y=\"18\">" << escapeHtml(s.title) << "</text>\n";
    o << "<rect class=\"frame\" x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kWidth - kLeft - kRight
      << "\" height=\"" << kHeight - kTop - kBottom << "\"/>\n";
    // Frequency grid: 1-2-5 per decade on a log axis.
    std::vector<double> xticks;
    if (s.logX) {
        for (double decade = std::pow(10, std::floor(std::log10(s.xMin))); decade <= s.xMax; decade *= 10)
            for (double m : {1.0, 2.0, 5.0})
                if (m * decade >= s.xMin && m * decade <= s.xMax) xticks.push_back(m * decade);
    } else {
        const double step = niceStep(s.xMax - s.xMin, 8);
        for (double v = std::ceil(s.xMin / step) * step; v <= s.xMax; v += step) xticks.push_back(v);
    }
    for (double v : xticks) {
        o << "<line class=\"grid\" x1=\"" << fmt(a.x(v)) << "\" x2=\"" << fmt(a.x(v)) << "\" y1=\"" << kTop
          << "\" y2=\"" << kHeight - kBottom << "\"/>";
        o << "<text class=\"tick\" x=\"" << fmt(a.x(v)) << "\" y=\"" << kHeight - kBottom + 14
          << "\" text-anchor=\"middle\">" << frequencyText(v) << "</text>\n";
    }
    const double ystep = niceStep(s.yMax - s.yMin, 6);
    for (double v = std::ceil(s.yMin / ystep) * ystep; v <= s.yMax + 1e-9; v += ystep) {
        o << "<line class=\"grid\" x1=\"" << kLeft << "\" x2=\"" << kWidth - kRight << "\" y1=\"" << fmt(a.y(v))
          << "\" y2=\"" << fmt(a.y(v)) << "\"/>";
        o << "<text class=\"tick\" x=\"" << kLeft - 6 << "\" y=\"" << fmt(a.y(v) + 4) << "\" text-anchor=\"end\">"
          << fmt(v, ystep < 1 ? "%.1f" : "%.0f") << "</text>\n";
    }
    o << "<text class=\"unit\" x=\"" << kWidth - kRight << "\" y=\"" << kHeight - 4
      << "\" text-anchor=\"end\">Hz</text><text class=\"unit\" x=\"4\" y=\"" << kTop - 6 << "\">"
      << escapeHtml(s.yUnit) << "</text>\n";
    for (const PlotSeries& series : s.series) {
        o << "<polyline class=\"" << escapeHtml(series.cssClass) << "\" points=\"";
        for (const auto& [x, y] : series.points)
            if (x >= s.xMin && x <= s.xMax) o << fmt(a.x(x)) << "," << fmt(a.y(y)) << " ";
        o << "\"/>\n";
    }
    for (const PlotMarker& m : s.markers) {
        // Labels in the right third of the plot stand to the left of their marker.
        const bool left = a.x(m.x) > kLeft + 2 * (kWidth - kLeft - kRight) / 3;
        o << "<g class=\"marker\"><circle cx=\"" << fmt(a.x(m.x)) << "\" cy=\"" << fmt(a.y(m.y))
          << "\" r=\"3.5\"/><text x=\"" << fmt(a.x(m.x) + (left ? -5 : 5)) << "\" y=\"" << fmt(a.y(m.y) - 6)
          << "\"" << (left ? " text-anchor=\"end\"" : "") << ">" << escapeHtml(m.label) << "</text></g>\n";
    }
    o << "</svg>\n";
    return o.str();
}

}  // namespace analysis
