// Tables of text cells, for the terminal and as GitHub-flavoured Markdown.
#pragma once

#include <string>
#include <vector>

// One row of cells; the first row of a table is its header.
using TableRow = std::vector<std::string>;

enum class Align { left, right };

// A number as printf's format writes it.
std::string format_number(double value, const char* format);

// Columns padded to their widest cell, two blanks apart, no blanks at the end of a line.
std::string padded_table(const std::vector<TableRow>& rows, const std::vector<Align>& alignments);

// The same rows as a Markdown table, the header row first and its alignment below it.
std::string markdown_table(const std::vector<TableRow>& rows, const std::vector<Align>& alignments);
