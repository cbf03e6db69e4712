// The analysis module on files, for the checks written in Python (against numpy, and the
// Python module against this one on the same capture). Raw files are little-endian doubles.
//   tonegate-analysis-tool fft IN OUT              OUT: interleaved real, imaginary
//   tonegate-analysis-tool fit3|fit4 IN RATE FREQ  prints amplitude phase offset frequency
//   tonegate-analysis-tool aweight F...            prints the weighting in dB
//   tonegate-analysis-tool plan RATE LEVEL PAIRS OUT       OUT: the outputs, pair after pair
//   tonegate-analysis-tool measure RATE LEVEL PAIRS CAPTURE OUT.json [OUT.html]
//        CAPTURE: the inputs pair after pair, equally long
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/a_weighting.h"
#include "analysis/fft.h"
#include "analysis/measurement.h"
#include "analysis/report_html.h"
#include "analysis/report_json.h"
#include "analysis/sine_fit.h"

using namespace analysis;

namespace {

std::vector<double> readDoubles(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> v(bytes.size() / sizeof(double));
    std::copy(bytes.begin(), bytes.begin() + long(v.size() * sizeof(double)), reinterpret_cast<char*>(v.data()));
    return v;
}

void writeDoubles(const std::string& path, const std::vector<double>& v) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()), long(v.size() * sizeof(double)));
}

int usage() {
    std::cerr << "usage: see the head of analysis_tool.cpp\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) return usage();
    if (a[0] == "fft" && a.size() == 3) {
        const std::vector<double> x = readDoubles(a[1]);
        const std::vector<Complex> bins = fft(std::vector<Complex>(x.begin(), x.end()));
        std::vector<double> out;
        for (const Complex& c : bins) out.insert(out.end(), {c.real(), c.imag()});
        writeDoubles(a[2], out);
        return 0;
    }
    if ((a[0] == "fit3" || a[0] == "fit4") && a.size() == 4) {
        const std::vector<double> y = readDoubles(a[1]);
        const double rate = std::stod(a[2]), f = std::stod(a[3]);
        const SineFit fit = a[0] == "fit3" ? fitSine3(y.data(), y.size(), f, rate) : fitSine4(y.data(), y.size(), f, rate);
        std::printf("%.17g %.17g %.17g %.17g\n", fit.amplitude, fit.phase, fit.offset, fit.frequency);
        return 0;
    }
    if (a[0] == "aweight") {
        for (size_t i = 1; i < a.size(); ++i) std::printf("%.17g\n", aWeightingDb(std::stod(a[i])));
        return 0;
    }
    if ((a[0] == "plan" && a.size() == 5) || (a[0] == "measure" && (a.size() == 6 || a.size() == 7))) {
        const Plan plan = makePlan({std::stod(a[1]), std::stod(a[2]), size_t(std::stoul(a[3]))});
        if (a[0] == "plan") {
            std::vector<double> all;
            for (const std::vector<double>& o : plan.outputs) all.insert(all.end(), o.begin(), o.end());
            writeDoubles(a[4], all);
            return 0;
        }
        const std::vector<double> all = readDoubles(a[4]);
        const size_t pairs = plan.settings.pairs, frames = all.size() / pairs;
        Capture capture;
        RunInfo run;
        run.name = "capture " + a[4];
        run.toolName = "tonegate-analysis-tool";
        run.rate = plan.settings.rate;
        for (size_t p = 0; p < pairs; ++p) {
            capture.inputs.emplace_back(all.begin() + long(p * frames), all.begin() + long((p + 1) * frames));
            run.pairs.push_back({int(p), int(p)});
        }
        const Measurement m = measure(plan, capture);
        std::ofstream(a[5]) << reportJson(m, run, nullptr).dump(1) << "\n";
        if (a.size() == 7) std::ofstream(a[6]) << reportHtml(m, run, nullptr);
        return 0;
    }
    return usage();
}
