// jetdump: prints a table of an Access file as tab-separated text, one line a
// row in table order, with a header line of column names. Without a table
// name it lists the user tables. Output compares with
//   mdb-export -d '\t' -Q -e -0 '\N' -b hex -D '%Y-%m-%d %H:%M:%S'

#include "jet/database.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void usage()
{
    std::fputs("usage: jetdump [--jet3-codepage N] FILE [TABLE]\n", stderr);
}

void putEscaped(std::string_view text, std::string& out)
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

int fail(const jet::Status& s)
{
    std::fprintf(stderr, "jetdump: %s\n", s.toString().c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    jet::OpenOptions options;
    options.readOnly = true;
    std::string path;
    std::string table;
    bool hasTable = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--jet3-codepage" && i + 1 < argc) {
            options.jet3CodePage = std::atoi(argv[++i]);
        } else if (arg.starts_with("--")) {
            usage();
            return 2;
        } else if (path.empty()) {
            path = arg;
        } else if (!hasTable) {
            table = arg;
            hasTable = true;
        } else {
            usage();
            return 2;
        }
    }
    if (path.empty()) {
        usage();
        return 2;
    }

    auto db = jet::Database::open(path, options);
    if (!db.isOk())
        return fail(db.status());
    if (!hasTable) {
        auto names = (*db)->tableNames();
        if (!names.isOk())
            return fail(names.status());
        for (const std::string& name : *names)
            std::printf("%s\n", name.c_str());
        return 0;
    }

    auto columns = (*db)->columns(table);
    if (!columns.isOk())
        return fail(columns.status());
    auto rows = (*db)->select(table);
    if (!rows.isOk())
        return fail(rows.status());

    std::string out;
    for (std::size_t i = 0; i < columns->size(); ++i) {
        if (i > 0)
            out.push_back('\t');
        putEscaped((*columns)[i].name, out);
    }
    out.push_back('\n');
    for (const jet::Row& row : *rows) {
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (i > 0)
                out.push_back('\t');
            if (row.cells[i].isNull)
                out += "\\N";
            else
                putEscaped(row.cells[i].text, out);
        }
        out.push_back('\n');
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
