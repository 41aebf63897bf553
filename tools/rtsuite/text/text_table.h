// Tables of text cells, for the terminal and as GitHub-flavoured Markdown.
#pragma once

#include <span>
#include <string>
#include <vector>

// One row of cells; the first row of a table is its header.
using TableRow = std::vector<std::string>;

enum class Align { left, right };

// Where a table is read: padded columns on a terminal, or Markdown.
enum class TableStyle { terminal, markdown };

// Columns padded to their widest cell, two blanks apart, no blanks at the end of a line.
std::string padded_table(const std::vector<TableRow>& rows, const std::vector<Align>& alignments);

// The same rows as a Markdown table, the header row first and its alignment below it.
std::string markdown_table(const std::vector<TableRow>& rows, const std::vector<Align>& alignments);

// The rows as the style writes a table: padded_table or markdown_table.
std::string styled_table(const std::vector<TableRow>& rows, const std::vector<Align>& alignments, TableStyle style);

// A line of text under a table, with its end of line: as it is on a terminal, a list item in Markdown.
std::string note_line(const std::string& text, TableStyle style);

// A column of a table of items: its header, its alignment and its cell for one item.
template <class Item>
struct TableColumn {
    const char* header;
    Align align;
    std::string (*cell)(const Item& item);
};

// The items' table in the style: the columns' headers, then one row of cells per item.
template <class Item>
std::string column_table(std::span<const TableColumn<Item>> columns, std::span<const Item> items, TableStyle style)
{
    std::vector<TableRow> rows(1);
    std::vector<Align> alignments;
    for (const TableColumn<Item>& column : columns) {
        rows.front().push_back(column.header);
        alignments.push_back(column.align);
    }
    for (const Item& item : items) {
        TableRow& row = rows.emplace_back();
        for (const TableColumn<Item>& column : columns) {
            row.push_back(column.cell(item));
        }
    }
    return styled_table(rows, alignments, style);
}
