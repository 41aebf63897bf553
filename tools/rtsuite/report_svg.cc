/*
 * Draws the report as a standalone SVG bar chart with a logarithmic time axis. Programs with a
 * ns/op figure become bars, their extremes fix the range of whole decades, and one mapping from
 * nanoseconds to x then places grid lines, bars and whiskers alike. The markup is written in order
 * into a string stream, grid first, so that the bars are painted over it.
 */
#include "report_svg.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "text_table.h"

namespace {

// The picture is three columns side by side: names, plot and printed medians. The plot therefore
// starts at x = 110 and ends at 670.
constexpr double label_width = 110;
constexpr double plot_width = 560;
constexpr double value_width = 110;
constexpr double row_height = 28;
constexpr double top = 40;
constexpr double axis_height = 30;

// Goes character by character, so the ampersand of an entity just written is not escaped again.
// Text taken from the report must pass through here before it enters the markup.
std::string escape_xml(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// 1 ns, 10 ns, ... 1 s, as an axis label.
std::string decade_label(int exponent)
{
    static const char* const units[] = {"ns", "µs", "ms", "s"};
    // Three decades share a unit: exponent 4 gives unit 1 and 10^(4 - 3), so "10 µs". Seconds are
    // the last unit, so exponent 10 reads "10 s".
    const int unit = std::min(exponent / 3, 3);
    return format_number(std::pow(10.0, exponent - 3 * unit), "%.0f") + " " + units[unit];
}

// A duration in the unit that reads best: 22.0 ns, 13.7 µs, 847.8 µs, 1.25 ms.
std::string duration_label(double ns)
{
    // The bounds are tested on the unrounded value. Milliseconds are the largest unit here, so two
    // seconds read "2000.00 ms".
    if (ns < 1e3) {
        return format_number(ns, "%.1f") + " ns";
    }
    if (ns < 1e6) {
        return format_number(ns / 1e3, "%.1f") + " µs";
    }
    return format_number(ns / 1e6, "%.2f") + " ms";
}

} // namespace

std::string report_svg(const SuiteReport& report)
{
    struct Bar {
        std::string name;
        Spread ns;
    };
    std::vector<Bar> bars;
    for (const ProgramReport& program : report.programs) {
        // A program without this figure gets no bar and takes no row.
        if (program.aggregate.ns_per_op) {
            bars.push_back({program.name, *program.aggregate.ns_per_op});
        }
    }
    // These values stand only when there are no bars; the empty chart then spans 1 to 10 ns.
    // Otherwise the first bar replaces both.
    double smallest = 1, largest = 10;
    for (size_t i = 0; i < bars.size(); ++i) {
        smallest = i == 0 ? bars[i].ns.min : std::min(smallest, bars[i].ns.min);
        largest = i == 0 ? bars[i].ns.max : std::max(largest, bars[i].ns.max);
    }
    // The axis covers whole decades: extremes of 30 and 3,000,000 ns have logarithms of about 1.5
    // and 6.5, giving low = 1 and high = 7. Values under 1 ns are raised to 1, which keeps the
    // logarithm from going negative.
    const int low = static_cast<int>(std::floor(std::log10(std::max(smallest, 1.0))));
    // At least one decade is kept, since x_of divides by high - low; with all values at exactly
    // 100 ns both would otherwise be 2.
    const int high = std::max(low + 1, static_cast<int>(std::ceil(std::log10(std::max(largest, 1.0)))));
    const auto x_of = [&](double ns) {
        // With low = 1 and high = 7, 10,000 ns lies at (4 - 1) / 6 = 0.5, so x = 110 + 280 = 390.
        const double position = (std::log10(std::max(ns, 1.0)) - low) / (high - low);
        return label_width + plot_width * std::clamp(position, 0.0, 1.0);
    };

    const double width = label_width + plot_width + value_width;
    // An empty chart still gets the height of one row.
    const double plot_bottom = top + row_height * static_cast<double>(std::max<size_t>(bars.size(), 1));
    const double height = plot_bottom + axis_height;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<title>Nanoseconds per operation</title>\n"
        << "<text x=\"" << label_width << "\" y=\"20\" font-size=\"14\">Nanoseconds per operation (median; whiskers min to max; "
        << escape_xml(report.machine.cpu_model) << ")</text>\n";
    for (int exponent = low; exponent <= high; ++exponent) {
        const double x = x_of(std::pow(10.0, exponent));
        svg << "<line class=\"grid\" x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x << "\" y2=\"" << plot_bottom
            << "\" stroke=\"#ddd\"/>\n"
            << "<text x=\"" << x << "\" y=\"" << plot_bottom + 18 << "\" text-anchor=\"middle\">" << decade_label(exponent)
            << "</text>\n";
    }
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& bar = bars[i];
        const double y = top + row_height * static_cast<double>(i);
        const double middle = y + row_height / 2;
        // The bar begins at the axis's lowest decade, not at zero, so its length shows the
        // logarithm of the median and lengths are not proportional to times.
        svg << "<text x=\"" << label_width - 8 << "\" y=\"" << middle + 4 << "\" text-anchor=\"end\">" << escape_xml(bar.name)
            << "</text>\n"
            << "<rect class=\"bar\" x=\"" << label_width << "\" y=\"" << y + 5 << "\" width=\""
            << x_of(bar.ns.median) - label_width << "\" height=\"" << row_height - 10 << "\" fill=\"#4a7ab5\"/>\n"
            << "<line class=\"whisker\" x1=\"" << x_of(bar.ns.min) << "\" y1=\"" << middle << "\" x2=\"" << x_of(bar.ns.max)
            << "\" y2=\"" << middle << "\" stroke=\"#222\"/>\n";
        // A short upright stroke closes the whisker at each end.
        for (double end : {bar.ns.min, bar.ns.max}) {
            svg << "<line class=\"whisker\" x1=\"" << x_of(end) << "\" y1=\"" << middle - 5 << "\" x2=\"" << x_of(end)
                << "\" y2=\"" << middle + 5 << "\" stroke=\"#222\"/>\n";
        }
        svg << "<text x=\"" << label_width + plot_width + 8 << "\" y=\"" << middle + 4 << "\">"
            << duration_label(bar.ns.median) << "</text>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}
