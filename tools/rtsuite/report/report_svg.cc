#include "report_svg.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "operation_figure.h"
#include "text_table.h"

namespace {

constexpr double label_width = 110;
constexpr double plot_width = 560;
constexpr double value_width = 110;
constexpr double row_height = 28;
constexpr double top = 40;
constexpr double axis_height = 30;

std::string escape_xml(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// 1 ns, 10 ns, ... 1 s, as an axis label.
std::string decade_label(int exponent)
{
    static const char* const units[] = {"ns", "µs", "ms", "s"};
    const int unit = std::min(exponent / 3, 3);
    return format_number(std::pow(10.0, exponent - 3 * unit), "%.0f") + " " + units[unit];
}

// A duration in the unit that reads best: 22.0 ns, 13.7 µs, 847.8 µs, 1.25 ms.
std::string duration_label(double ns)
{
    if (ns < 1e3) {
        return format_number(ns, "%.1f") + " ns";
    }
    if (ns < 1e6) {
        return format_number(ns / 1e3, "%.1f") + " µs";
    }
    return format_number(ns / 1e6, "%.2f") + " ms";
}

// A logarithmic axis of whole decades of nanoseconds, from the one at or below smallest to the
// one at or above largest, one decade at least.
struct DecadeAxis {
    int low;
    int high;

    DecadeAxis(double smallest, double largest)
        : low(static_cast<int>(std::floor(std::log10(std::max(smallest, 1.0))))),
          high(std::max(low + 1, static_cast<int>(std::ceil(std::log10(std::max(largest, 1.0))))))
    {
    }

    // Where ns lies between the axis's ends, from 0 to 1.
    double fraction(double ns) const
    {
        return std::clamp((std::log10(std::max(ns, 1.0)) - low) / (high - low), 0.0, 1.0);
    }
};

// The percentile plot beside the bar chart.
constexpr double plot_gap = 40;
constexpr double percentile_plot_width = 460;
constexpr double percentile_plot_height = 300;
constexpr double percentile_axis_width = 60;
constexpr double legend_width = 100;
// The percentiles on the x axis, equally spaced as latency plots stretch the tail: 0, 90, 99,
// 99.9 and 99.99 % lie at 0, 1, 2, 3 and 4.
constexpr double tail_positions = 4;
const char* const tail_labels[] = {"0 %", "90 %", "99 %", "99.9 %", "99.99 %"};
const char* const line_colours[] = {"#4a7ab5", "#d1495b", "#00798c", "#edae49",
                                    "#66a182", "#8d5a97", "#30638e", "#444444"};

// Where percentile p (a fraction below 1) lies on the stretched axis.
double tail_position(double fraction)
{
    return std::min(-std::log10(1 - fraction), tail_positions);
}

// One program's points: (position on the percentile axis, nanoseconds), from its pooled distribution.
std::vector<std::pair<double, double>> percentile_points(const DistributionSummary& pooled,
                                                         double nanoseconds_per_cycle)
{
    const auto ns = [&](std::uint64_t cycles) { return static_cast<double>(cycles) * nanoseconds_per_cycle; };
    // The maximum is the last value's percentile, 1 - 1/count.
    const double max_position = std::min(std::log10(static_cast<double>(pooled.count)), tail_positions);
    std::vector<std::pair<double, double>> points = {{0, ns(pooled.min)}};
    for (const auto& [per_mille, field] : distribution_percentiles) {
        const double position = tail_position(static_cast<double>(per_mille) / 1000);
        if (position < max_position) {
            points.push_back({position, ns(pooled.*field)});
        }
    }
    points.push_back({max_position, ns(pooled.max)});
    return points;
}

// Latency against percentile, one line per program with a distribution, as latency tools draw it
// (HdrHistogram's convention): nanoseconds on a logarithmic axis, the tail stretched.
void write_percentile_plot(std::ostringstream& svg, const SuiteReport& report, double left)
{
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(report.machine.cycles_per_second);
    struct Line {
        std::string name;
        std::vector<std::pair<double, double>> points;
    };
    std::vector<Line> lines;
    std::vector<double> values = {1, 10}; // an axis of one decade at least
    for (const ProgramReport& program : report.programs) {
        if (program.aggregate.distribution && program.aggregate.distribution->count > 0) {
            Line line{program.name, percentile_points(*program.aggregate.distribution, nanoseconds_per_cycle)};
            for (const auto& [position, ns] : line.points) {
                values.push_back(ns);
            }
            lines.push_back(std::move(line));
        }
    }
    const double smallest = lines.empty() ? 1 : *std::min_element(values.begin() + 2, values.end());
    const double largest = *std::max_element(values.begin(), values.end());
    const DecadeAxis axis(smallest, largest);
    const double plot_left = left + percentile_axis_width;
    const double plot_bottom = top + percentile_plot_height;
    const auto x_of = [&](double position) { return plot_left + percentile_plot_width * position / tail_positions; };
    const auto y_of = [&](double ns) { return plot_bottom - percentile_plot_height * axis.fraction(ns); };

    svg << "<text x=\"" << plot_left
        << "\" y=\"20\" font-size=\"14\">Latency by percentile (every operation of every run)</text>\n";
    for (int exponent = axis.low; exponent <= axis.high; ++exponent) {
        const double y = y_of(std::pow(10.0, exponent));
        svg << "<line class=\"grid\" x1=\"" << plot_left << "\" y1=\"" << y << "\" x2=\""
            << plot_left + percentile_plot_width << "\" y2=\"" << y << "\" stroke=\"#ddd\"/>\n"
            << "<text x=\"" << plot_left - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
            << decade_label(exponent) << "</text>\n";
    }
    for (int tick = 0; tick <= static_cast<int>(tail_positions); ++tick) {
        const double x = x_of(tick);
        svg << "<line class=\"grid\" x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x << "\" y2=\"" << plot_bottom
            << "\" stroke=\"#ddd\"/>\n"
            << "<text x=\"" << x << "\" y=\"" << plot_bottom + 18 << "\" text-anchor=\"middle\">" << tail_labels[tick]
            << "</text>\n";
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const char* const colour = line_colours[i % std::size(line_colours)];
        svg << "<polyline class=\"percentile\" fill=\"none\" stroke-width=\"2\" stroke=\"" << colour << "\" points=\"";
        for (const auto& [position, ns] : lines[i].points) {
            svg << x_of(position) << "," << y_of(ns) << " ";
        }
        const double legend_y = top + 10 + 18 * static_cast<double>(i);
        const double legend_x = plot_left + percentile_plot_width + 12;
        svg << "\"/>\n<line x1=\"" << legend_x << "\" y1=\"" << legend_y << "\" x2=\"" << legend_x + 16 << "\" y2=\""
            << legend_y << "\" stroke-width=\"2\" stroke=\"" << colour << "\"/>\n"
            << "<text x=\"" << legend_x + 22 << "\" y=\"" << legend_y + 4 << "\">" << escape_xml(lines[i].name)
            << "</text>\n";
    }
}

} // namespace

std::string report_svg(const SuiteReport& report)
{
    struct Bar {
        std::string name;
        OperationFigure figure;
    };
    std::vector<Bar> bars;
    for (const ProgramReport& program : report.programs) {
        if (const auto figure = operation_figure(program, report.machine.cycles_per_second)) {
            bars.push_back({program.name, *figure});
        }
    }
    double smallest = 1, largest = 10;
    for (size_t i = 0; i < bars.size(); ++i) {
        smallest = i == 0 ? bars[i].figure.low_ns : std::min(smallest, bars[i].figure.low_ns);
        largest = i == 0 ? bars[i].figure.high_ns : std::max(largest, bars[i].figure.high_ns);
    }
    const DecadeAxis axis(smallest, largest);
    const auto x_of = [&](double ns) { return label_width + plot_width * axis.fraction(ns); };

    const double bar_chart_width = label_width + plot_width + value_width;
    const double width = bar_chart_width + plot_gap + percentile_axis_width + percentile_plot_width + legend_width;
    const double plot_bottom = top + row_height * static_cast<double>(std::max<size_t>(bars.size(), 1));
    const double height = std::max(plot_bottom, top + percentile_plot_height) + axis_height;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<title>Nanoseconds per operation, and latency by percentile</title>\n"
        << "<text x=\"" << label_width << "\" y=\"20\" font-size=\"14\">Nanoseconds per operation, the table's ns/op "
        << "(whiskers: lowest to highest run, avg: result line; " << escape_xml(report.machine.cpu_model)
        << ")</text>\n";
    for (int exponent = axis.low; exponent <= axis.high; ++exponent) {
        const double x = x_of(std::pow(10.0, exponent));
        svg << "<line class=\"grid\" x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x << "\" y2=\"" << plot_bottom
            << "\" stroke=\"#ddd\"/>\n"
            << "<text x=\"" << x << "\" y=\"" << plot_bottom + 18 << "\" text-anchor=\"middle\">"
            << decade_label(exponent) << "</text>\n";
    }
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& bar = bars[i];
        const double y = top + row_height * static_cast<double>(i);
        const double middle = y + row_height / 2;
        svg << "<text x=\"" << label_width - 8 << "\" y=\"" << middle + 4 << "\" text-anchor=\"end\">"
            << escape_xml(bar.name) << "</text>\n"
            << "<rect class=\"bar\" x=\"" << label_width << "\" y=\"" << y + 5 << "\" width=\""
            << x_of(bar.figure.ns) - label_width << "\" height=\"" << row_height - 10 << "\" fill=\"#4a7ab5\"/>\n"
            << "<line class=\"whisker\" x1=\"" << x_of(bar.figure.low_ns) << "\" y1=\"" << middle << "\" x2=\""
            << x_of(bar.figure.high_ns) << "\" y2=\"" << middle << "\" stroke=\"#222\"/>\n";
        for (double end : {bar.figure.low_ns, bar.figure.high_ns}) {
            svg << "<line class=\"whisker\" x1=\"" << x_of(end) << "\" y1=\"" << middle - 5 << "\" x2=\"" << x_of(end)
                << "\" y2=\"" << middle + 5 << "\" stroke=\"#222\"/>\n";
        }
        svg << "<text x=\"" << label_width + plot_width + 8 << "\" y=\"" << middle + 4 << "\">"
            << duration_label(bar.figure.ns) << " " << bar.figure.name << "</text>\n";
    }
    write_percentile_plot(svg, report, bar_chart_width + plot_gap);
    svg << "</svg>\n";
    return svg.str();
}
