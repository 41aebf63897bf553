/*
 * Lays out rows of cells as text, either padded into columns or as Markdown. styled_table picks
 * between the two from the style, and note_line follows the same choice for lines outside the
 * table. Both layouts take the first row as the header and one alignment per column.
 */
#include "text_table.h"

#include <algorithm>

std::string padded_table(const std::vector<TableRow>& rows, const std::vector<Align>& alignments)
{
    // The header sets the number of columns: rows must not be empty, and no row may have more
    // cells than the first, nor more than there are alignments.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const TableRow& row : rows) {
        for (size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    std::string text;
    for (const TableRow& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            const std::string padding(widths[column] - row[column].size(), ' ');
            line += column == 0 ? "" : "  ";
            line += alignments[column] == Align::right ? padding + row[column] : row[column] + padding;
        }
        // Padding after a left-aligned last cell, or around empty cells at the end, is dropped
        // here.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        text += line + '\n';
    }
    return text;
}

namespace {

// A cell's text with the column separator escaped.
std::string markdown_cell(const std::string& cell)
{
    std::string escaped;
    for (const char c : cell) {
        // A bare | would end the cell and shift the rest of the row by a column.
        escaped += c == '|' ? "\\|" : std::string(1, c);
    }
    return escaped;
}

std::string markdown_row(const TableRow& cells)
{
    std::string line = "|";
    for (const std::string& cell : cells) {
        line += " " + cell + " |";
    }
    return line + '\n';
}

} // namespace

std::string markdown_table(const std::vector<TableRow>& rows, const std::vector<Align>& alignments)
{
    // The rule row comes from the alignments, not from the cells; "---:" aligns a column to the
    // right.
    TableRow rule;
    for (const Align alignment : alignments) {
        rule.push_back(alignment == Align::right ? "---:" : "---");
    }
    std::string text;
    for (size_t index = 0; index < rows.size(); ++index) {
        TableRow escaped;
        for (const std::string& cell : rows[index]) {
            escaped.push_back(markdown_cell(cell));
        }
        text += markdown_row(escaped);
        // Markdown needs the rule directly below the header, so it follows row 0 alone. With no
        // rows the result is empty.
        text += index == 0 ? markdown_row(rule) : "";
    }
    return text;
}

std::string styled_table(const std::vector<TableRow>& rows, const std::vector<Align>& alignments, TableStyle style)
{
    return style == TableStyle::markdown ? markdown_table(rows, alignments) : padded_table(rows, alignments);
}

std::string note_line(const std::string& text, TableStyle style)
{
    // The parentheses matter: + binds tighter than ?:, so without them Markdown would get "- " and
    // lose the text.
    return (style == TableStyle::markdown ? "- " : "") + text + "\n";
}
