/*
 * Turns column names and row cells into tab-separated lines appended to the caller's string. Text
 * goes through one escaper, so a raw tab or newline in the result is a separator, not data.
 */
#include "tsv_export.h"

#include <string_view>

namespace jetdump {
namespace {

void appendEscaped(std::string_view text, std::string& out)
{
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out.push_back(c);
        }
    }
}

} // namespace

void appendHeaderLine(const std::vector<jet::Column>& columns, std::string& out)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out.push_back('\t');
        appendEscaped(columns[i].name, out);
    }
    out.push_back('\n');
}

void appendRowLine(const jet::Row& row, std::string& out)
{
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        if (i > 0)
            out.push_back('\t');
        // The null mark skips the escaper, which would double its backslash; a cell whose text is
        // \N comes out as \\N, so the two stay distinct.
        if (row.cells[i].isNull)
            out += "\\N";
        else
            appendEscaped(row.cells[i].text, out);
    }
    out.push_back('\n');
}

} // namespace jetdump
