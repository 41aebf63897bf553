#include "report_svg.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "explanation_notes.h"
#include "figure_notes.h"
#include "number_text.h"
#include "operation_figure.h"
#include "record_name.h"
#include "report_header.h"
#include "svg_text.h"

namespace {

constexpr double label_width = 110;
constexpr double plot_width = 560;
constexpr double value_width = 110;
constexpr double row_height = 28;
constexpr double top = 40;
constexpr double axis_height = 30;
constexpr double header_line_height = 16;
// The percentile plot beside the bar chart.
constexpr double plot_gap = 40;
constexpr double percentile_plot_width = 460;
constexpr double percentile_plot_height = 300;
constexpr double percentile_axis_width = 60;
constexpr double legend_width = 100;
constexpr double legend_text_left = 34; // from the plot's right end
// The percentiles on the x axis, equally spaced as latency plots stretch the tail: 0, 90, 99,
// 99.9 and 99.99 % lie at 0, 1, 2, 3 and 4.
constexpr double tail_positions = 4;
// One label for each whole position from 0 to tail_positions, which the tick loop uses as the
// index; the two must change together.
const char* const tail_labels[] = {"0 %", "90 %", "99 %", "99.9 %", "99.99 %"};
// Used in turn: with more than eight programs the colours repeat.
const char* const line_colours[] = {"#4a7ab5", "#d1495b", "#00798c", "#edae49",
                                    "#66a182", "#8d5a97", "#30638e", "#444444"};

// Where percentile p (a fraction below 1) lies on the stretched axis.
double tail_position(double fraction)
{
    // Each further nine adds one: 0.9 lies at 1, 0.99 at 2, and 0.5 at 0.30. Anything beyond 99.99
    // % is drawn at the right edge.
    return std::min(-std::log10(1 - fraction), tail_positions);
}

// One program's points: (position on the percentile axis, nanoseconds), from its pooled distribution.
std::vector<std::pair<double, double>> percentile_points(const DistributionSummary& pooled,
                                                         double nanoseconds_per_cycle)
{
    const auto ns = [&](std::uint64_t cycles) { return static_cast<double>(cycles) * nanoseconds_per_cycle; };
    // The maximum is the last value's percentile, 1 - 1/count.
    const double max_position = std::min(std::log10(static_cast<double>(pooled.count)), tail_positions);
    // The minimum stands at 0 %. The caller passes only distributions with at least one operation,
    // since the logarithm above needs a count of 1 or more.
    std::vector<std::pair<double, double>> points = {{0, ns(pooled.min)}};
    for (const auto& [per_mille, field] : distribution_percentiles) {
        const double position = tail_position(static_cast<double>(per_mille) / 1000);
        // Percentiles at or beyond the maximum's position are dropped, so that the line doesn't
        // turn back. With 50 operations the maximum lies at log10(50) = 1.70, which leaves out a
        // 99 % point at 2 but keeps a 90 % one at 1.
        if (position < max_position) {
            points.push_back({position, ns(pooled.*field)});
        }
    }
    points.push_back({max_position, ns(pooled.max)});
    return points;
}

// One of the worst operations --explain traced, where it lies on its program's percentile line.
struct WorstMark {
    double position = 0; // on the percentile axis, by its rank among the pooled operations
    double ns = 0;
    bool explained = false;
    std::string title; // which run and thread, and why it is left unexplained
};

// The program's worst operations, longest first: the k-th longest of count lies at the percentile
// 1 - k/count, the longest at the line's maximum.
std::vector<WorstMark> worst_marks(const SuiteReport& report, const ProgramReport& program,
                                   double nanoseconds_per_cycle)
{
    std::vector<WorstMark> marks;
    if (!program.explanation) {
        return marks;
    }
    const double count = static_cast<double>(program.aggregate.distribution->count);
    for (const ExplainedOperation& operation : program.explanation->operations) {
        const double rank = static_cast<double>(marks.size() + 1);
        marks.push_back({std::min(std::log10(std::max(count / rank, 1.0)), tail_positions),
                         static_cast<double>(operation.cycles) * nanoseconds_per_cycle, !operation.unexplained,
                         record_name(report, program) + " run " + std::to_string(operation.run) + ", thread " +
                             operation.thread + ": " + std::to_string(operation.cycles) + " cycles" +
                             (operation.unexplained ? ", left unexplained: " + *operation.unexplained : "")});
    }
    return marks;
}

// Latency against percentile, one line per program with a distribution, as latency tools draw it
// (HdrHistogram's convention): nanoseconds on a logarithmic axis, the tail stretched; from left to
// the returned right end of its legend.
double write_percentile_plot(std::ostringstream& svg, const SuiteReport& report, double left)
{
    const double nanoseconds_per_cycle = 1e9 / static_cast<double>(report.machine.cycles_per_second);
    struct Line {
        std::string name;
        std::vector<std::pair<double, double>> points;
        std::vector<WorstMark> worst;
    };
    std::vector<Line> lines;
    std::vector<double> values = {1, 10}; // an axis of one decade at least
    for (const ProgramReport& program : report.programs) {
        if (program.aggregate.distribution && program.aggregate.distribution->count > 0) {
            Line line{record_name(report, program),
                      percentile_points(*program.aggregate.distribution, nanoseconds_per_cycle),
                      worst_marks(report, program, nanoseconds_per_cycle)};
            for (const auto& [position, ns] : line.points) {
                values.push_back(ns);
            }
            for (const WorstMark& mark : line.worst) {
                values.push_back(mark.ns);
            }
            lines.push_back(std::move(line));
        }
    }
    double legend = legend_width;
    for (const Line& line : lines) {
        legend = std::max(legend, legend_text_left + text_width(line.name) + 8);
    }
    const double smallest = lines.empty() ? 1 : *std::min_element(values.begin() + 2, values.end());
    const double largest = *std::max_element(values.begin(), values.end());
    const DecadeAxis axis(smallest, largest);
    const double plot_left = left + percentile_axis_width;
    const double plot_bottom = top + percentile_plot_height;
    const auto x_of = [&](double position) { return plot_left + percentile_plot_width * position / tail_positions; };
    const auto y_of = [&](double ns) { return plot_bottom - percentile_plot_height * axis.fraction(ns); };

    const bool marked = std::any_of(lines.begin(), lines.end(), [](const Line& line) { return !line.worst.empty(); });
    svg << "<text x=\"" << plot_left
        << "\" y=\"20\" font-size=\"14\">Latency by percentile (every operation of every run"
        << (marked ? "; dots: the worst ones --explain traced, hollow where left unexplained" : "") << ")</text>\n";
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
        svg << "\"/>\n";
        for (const WorstMark& mark : lines[i].worst) {
            svg << "<circle class=\"worst\" cx=\"" << x_of(mark.position) << "\" cy=\"" << y_of(mark.ns)
                << "\" r=\"4\" stroke=\"" << colour << "\" fill=\"" << (mark.explained ? colour : "white")
                << "\"><title>" << escape_xml(mark.title) << "</title></circle>\n";
        }
        const double legend_y = top + 10 + 18 * static_cast<double>(i);
        const double legend_x = plot_left + percentile_plot_width;
        svg << "<line x1=\"" << legend_x + 12 << "\" y1=\"" << legend_y << "\" x2=\"" << legend_x + 28 << "\" y2=\""
            << legend_y << "\" stroke-width=\"2\" stroke=\"" << colour << "\"/>\n"
            << "<text x=\"" << legend_x + legend_text_left << "\" y=\"" << legend_y + 4 << "\">"
            << escape_xml(lines[i].name) << "</text>\n";
    }
    return plot_left + percentile_plot_width + legend;
}

// The bars of the causes, under the two charts.
constexpr double cause_label_width = 330;
constexpr double cause_bar_width = 400;

// One bar per shown cause of each program --explain explained, of its share of the worst operations'
// excess over the p50, the part not seen by the kernel last; from top, to the returned bottom.
double write_cause_bars(std::ostringstream& svg, const SuiteReport& report, double top_y)
{
    double y = top_y;
    for (const ProgramReport& program : report.programs) {
        if (!program.explanation) {
            continue;
        }
        const ProgramExplanation& explanation = *program.explanation;
        if (y == top_y) {
            svg << "<text x=\"" << label_width << "\" y=\"" << y + 20
                << "\" font-size=\"14\">What the worst operations waited for (--explain): each cause's share of "
                   "their excess over the p50</text>\n";
            y += row_height + 10;
        }
        svg << "<text x=\"" << label_width << "\" y=\"" << y + row_height / 2 + 4 << "\" font-weight=\"bold\">"
            << escape_xml(record_name(report, program)) << ": " << explanation.operations_explained << " of "
            << explanation.operations.size() << " worst operations explained</text>\n";
        y += row_height;
        if (explanation.operations_explained == 0) {
            continue;
        }
        const std::vector<LabelledShare> shares = shown_shares(explanation);
        for (const LabelledShare& shown : shares) {
            const double middle = y + row_height / 2;
            // The part not seen, last, beside the steal time that may account for it.
            const std::string steal =
                &shown == &shares.back() ? " (steal " + format_number(explanation.steal_percent, "%.1f") + " %)" : "";
            svg << "<text x=\"" << cause_label_width - 8 << "\" y=\"" << middle + 4 << "\" text-anchor=\"end\">"
                << escape_xml(shown.label) << "</text>\n"
                << "<rect class=\"cause\" x=\"" << cause_label_width << "\" y=\"" << y + 5 << "\" width=\""
                << cause_bar_width * std::clamp(shown.share, 0.0, 1.0) << "\" height=\"" << row_height - 10
                << "\" fill=\"#d1495b\"/>\n"
                << "<text x=\"" << cause_label_width + cause_bar_width + 8 << "\" y=\"" << middle + 4 << "\">"
                << percent_text(shown.share) << steal << "</text>\n";
            y += row_height;
        }
    }
    return y;
}

// The figure beside a bar: "11.9 ns p50"; an A/B side's with its median as ab's table prints it.
std::string value_text(const OperationFigure& figure)
{
    const std::string text = duration_text(figure.ns) + " " + figure.name;
    return figure.paired_median.empty() ? text : text + " (" + figure.paired_median + ")";
}

// The lines under the two charts that say what a program's bar and line are of, where its
// figures are not all of one operation, and which p50 lies within a few counter steps; from top,
// to the returned bottom.
double write_figure_notes(std::ostringstream& svg, const SuiteReport& report, double top_y)
{
    double y = top_y;
    for (const ProgramReport& program : report.programs) {
        const std::string name = record_name(report, program);
        for (const auto& note : {chart_operation_note(report, program, name), resolution_note(report, program, name)}) {
            if (note) {
                y += header_line_height;
                svg << "<text class=\"note\" x=\"" << label_width << "\" y=\"" << y << "\">" << escape_xml(*note)
                    << "</text>\n";
            }
        }
    }
    // Room under the last line for its descenders.
    return y == top_y ? y : y + header_line_height / 2;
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
        if (const auto figure = operation_figure(report, program)) {
            bars.push_back({record_name(report, program), *figure});
        }
    }
    // The names and the figures' texts beside the bars get the room they need.
    double bar_left = label_width, values_width = value_width;
    for (const Bar& bar : bars) {
        bar_left = std::max(bar_left, text_width(bar.name) + 16);
        values_width = std::max(values_width, text_width(value_text(bar.figure)) + 16);
    }
    double smallest = 1, largest = 10;
    for (size_t i = 0; i < bars.size(); ++i) {
        smallest = i == 0 ? bars[i].figure.low_ns : std::min(smallest, bars[i].figure.low_ns);
        largest = i == 0 ? bars[i].figure.high_ns : std::max(largest, bars[i].figure.high_ns);
    }
    const DecadeAxis axis(smallest, largest);
    const auto x_of = [&](double ns) { return bar_left + plot_width * axis.fraction(ns); };

    const double bar_chart_width = bar_left + plot_width + values_width;
    const double plot_bottom = top + row_height * static_cast<double>(std::max<size_t>(bars.size(), 1));
    const double charts_bottom = std::max(plot_bottom, top + percentile_plot_height) + axis_height;
    std::ostringstream svg;
    svg << "<text x=\"" << bar_left << "\" y=\"20\" font-size=\"14\">Nanoseconds per operation, the table's ns/op "
        << "(whiskers: lowest to highest run, avg: result line"
        << (report.session ? "; median: an A/B side's over the pairs ab judged, in the figure of its table" : "")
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
        svg << "<text x=\"" << bar_left - 8 << "\" y=\"" << middle + 4 << "\" text-anchor=\"end\">"
            << escape_xml(bar.name) << "</text>\n"
            << "<rect class=\"bar\" x=\"" << bar_left << "\" y=\"" << y + 5 << "\" width=\""
            << x_of(bar.figure.ns) - bar_left << "\" height=\"" << row_height - 10 << "\" fill=\"#4a7ab5\"/>\n"
            << "<line class=\"whisker\" x1=\"" << x_of(bar.figure.low_ns) << "\" y1=\"" << middle << "\" x2=\""
            << x_of(bar.figure.high_ns) << "\" y2=\"" << middle << "\" stroke=\"#222\"/>\n";
        for (double end : {bar.figure.low_ns, bar.figure.high_ns}) {
            svg << "<line class=\"whisker\" x1=\"" << x_of(end) << "\" y1=\"" << middle - 5 << "\" x2=\"" << x_of(end)
                << "\" y2=\"" << middle + 5 << "\" stroke=\"#222\"/>\n";
        }
        svg << "<text x=\"" << bar_left + plot_width + 8 << "\" y=\"" << middle + 4 << "\">"
            << escape_xml(value_text(bar.figure)) << "</text>\n";
    }
    const double width = write_percentile_plot(svg, report, bar_chart_width + plot_gap);
    const double height = write_cause_bars(svg, report, write_figure_notes(svg, report, charts_bottom));
    // The header's lines above the charts, which are moved down below them.
    const std::vector<std::string> header = report_header_lines(report);
    const double header_height = header_line_height * static_cast<double>(header.size()) + 8;
    std::ostringstream document;
    document << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
             << height + header_height << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
             << "<title>Nanoseconds per operation, and latency by percentile</title>\n";
    for (size_t line = 0; line < header.size(); ++line) {
        document << "<text class=\"header\" x=\"" << label_width << "\" y=\""
                 << header_line_height * static_cast<double>(line + 1) << "\" fill=\"#444\">"
                 << escape_xml(header[line]) << "</text>\n";
    }
    document << "<g transform=\"translate(0," << header_height << ")\">\n" << svg.str() << "</g>\n</svg>\n";
    return document.str();
}
