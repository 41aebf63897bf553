/*
 * Draws the fleet report as a complete SVG document in two passes over the rows. The first
 * measures the texts and finds the range of the figures, because the label column and the axis
 * must be fixed before a bar can be placed. The second writes the elements while y moves down the
 * page. They go to a stream of their own, and the enclosing svg element is written last, when its
 * width and height are known. Cell texts, machine descriptions and notes come from the table's
 * functions, so chart and table read alike.
 */
#include "fleet_svg.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "fleet_table.h"
#include "svg_text.h"

namespace {

constexpr double left_margin = 20;
constexpr double plot_width = 560;
constexpr double row_height = 22;
constexpr double line_height = 16;
constexpr double axis_height = 30;
const char* const machine_colours[] = {"#4a7ab5", "#d1495b", "#00798c", "#edae49",
                                       "#66a182", "#8d5a97", "#30638e", "#444444"};

// Legend and bars both pick the colour by machine index, so they agree. With eight colours the
// ninth machine, index 8, has the first one again.
const char* colour_of(size_t machine)
{
    return machine_colours[machine % std::size(machine_colours)];
}

} // namespace

std::string fleet_svg(const FleetReport& report)
{
    double label_width = 110;
    double value_width = 110;
    // The range the axis falls back on where no cell has a bar to draw.
    double smallest = 1, largest = 10;
    bool first = true;
    for (const FleetRow& row : report.rows) {
        label_width = std::max(label_width, text_width(row.program) + 16);
        for (size_t machine = 0; machine < row.cells.size(); ++machine) {
            label_width = std::max(label_width, text_width(report.machines[machine].name) + 32);
            value_width = std::max(value_width, text_width(fleet_cell_text(report, row, machine)) + 16);
            const std::optional<FleetCell>& cell = row.cells[machine];
            // A failed cell gets no bar and so has no say in the range. Its figure may also still
            // be 0, which has no place on a logarithmic axis.
            if (cell && !cell->failed) {
                // The axis has to reach the end of the tail line, not just the end of the bar.
                const double high = cell->max_ns.value_or(cell->figure_ns);
                // The first cell replaces the starting values instead of being compared with them:
                // with figures of 200 and 300 ns the smallest would otherwise stay at 1.
                smallest = first ? cell->figure_ns : std::min(smallest, cell->figure_ns);
                largest = first ? high : std::max(largest, high);
                first = false;
            }
        }
    }
    // From half the smallest figure: a figure on a whole decade would otherwise be drawn as no bar.
    const DecadeAxis axis(smallest / 2, largest);
    const double bar_left = left_margin + label_width;
    const auto x_of = [&](double ns) { return bar_left + plot_width * axis.fraction(ns); };

    std::ostringstream svg;
    double y = line_height;
    for (size_t machine = 0; machine < report.machines.size(); ++machine) {
        // y is the baseline of the text, so the square starts 10 above it and reaches 2 below.
        svg << "<rect x=\"" << left_margin << "\" y=\"" << y - 10 << "\" width=\"12\" height=\"12\" fill=\""
            << colour_of(machine) << "\"/>\n"
            << "<text class=\"machine\" x=\"" << left_margin + 18 << "\" y=\"" << y << "\">"
            << escape_xml(fleet_machine_line(report.machines[machine])) << "</text>\n";
        y += line_height;
    }
    y += line_height;
    svg << "<text x=\"" << bar_left << "\" y=\"" << y << "\" font-size=\"14\">Nanoseconds per operation by machine "
        << "(bar: p50, else the table's ns/op figure; line on to the maximum, its tick at the p99)</text>\n";
    y += line_height / 2;
    // Kept for the grid lines, which are written only once the rows have shown where the plot
    // ends.
    const double plot_top = y;
    for (const FleetRow& row : report.rows) {
        svg << "<text x=\"" << left_margin << "\" y=\"" << y + row_height / 2 + 4 << "\" font-weight=\"bold\">"
            << escape_xml(row.program) << "</text>\n";
        y += row_height;
        for (size_t machine = 0; machine < row.cells.size(); ++machine) {
            const std::optional<FleetCell>& cell = row.cells[machine];
            // A machine without a cell takes up no height, while the others keep the name and
            // colour of their own index.
            if (!cell) {
                continue;
            }
            const double middle = y + row_height / 2;
            svg << "<text x=\"" << bar_left - 8 << "\" y=\"" << middle + 4 << "\" text-anchor=\"end\">"
                << escape_xml(report.machines[machine].name) << "</text>\n";
            // A failed cell still has its line, with the machine's name and the FAILED text, but
            // nothing on the axis.
            if (!cell->failed) {
                svg << "<rect class=\"bar\" x=\"" << bar_left << "\" y=\"" << y + 4 << "\" width=\""
                    << x_of(cell->figure_ns) - bar_left << "\" height=\"" << row_height - 8 << "\" fill=\""
                    << colour_of(machine) << "\"/>\n";
                if (cell->max_ns) {
                    svg << "<line class=\"tail\" x1=\"" << x_of(cell->figure_ns) << "\" y1=\"" << middle
                        << "\" x2=\"" << x_of(*cell->max_ns) << "\" y2=\"" << middle << "\" stroke=\"#222\"/>\n";
                }
                if (cell->p99_ns) {
                    svg << "<line class=\"p99\" x1=\"" << x_of(*cell->p99_ns) << "\" y1=\"" << middle - 5
                        << "\" x2=\"" << x_of(*cell->p99_ns) << "\" y2=\"" << middle + 5 << "\" stroke=\"#222\"/>\n";
                }
            }
            // Placed from the end of the axis, not of the bar, so that the texts of all rows line
            // up.
            svg << "<text x=\"" << bar_left + plot_width + 8 << "\" y=\"" << middle + 4 << "\">"
                << escape_xml(fleet_cell_text(report, row, machine)) << "</text>\n";
            y += row_height;
        }
    }
    // Both ends are included: from 1 to 3 there are lines at 10, 100 and 1000 ns. Written after
    // the bars, the lines are painted over them.
    for (int exponent = axis.low; exponent <= axis.high; ++exponent) {
        const double x = x_of(std::pow(10.0, exponent));
        svg << "<line class=\"grid\" x1=\"" << x << "\" y1=\"" << plot_top << "\" x2=\"" << x << "\" y2=\"" << y
            << "\" stroke=\"#ddd\"/>\n"
            << "<text x=\"" << x << "\" y=\"" << y + 18 << "\" text-anchor=\"middle\">" << decade_label(exponent)
            << "</text>\n";
    }
    y += axis_height;
    // Starts as the width of labels, plot and cell texts; a longer note or machine description
    // widens the page so that it is not cut off.
    double width = bar_left + plot_width + value_width;
    for (const std::string& note : fleet_notes(report)) {
        y += line_height;
        svg << "<text class=\"note\" x=\"" << left_margin << "\" y=\"" << y << "\">" << escape_xml(note)
            << "</text>\n";
        width = std::max(width, left_margin + text_width(note));
    }
    for (const FleetMachine& machine : report.machines) {
        width = std::max(width, left_margin + 18 + text_width(fleet_machine_line(machine)));
    }
    std::ostringstream document;
    document << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << y + line_height
             << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
             << "<title>Nanoseconds per operation by machine</title>\n"
             << svg.str() << "</svg>\n";
    return document.str();
}
