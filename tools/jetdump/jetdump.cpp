// jetdump: prints a table of an Access file as tab-separated text, one line a
// row in table order, with a header line of column names. Without a table
// name it lists the user tables. Pages skipped on the way are told on stderr.
// Output compares with
//   mdb-export -d '\t' -Q -e -0 '\N' -b hex -D '%Y-%m-%d %H:%M:%S'

#include "jet/database.h"
#include "tsv_export.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void usage()
{
    std::fputs("usage: jetdump [--jet3-codepage N] FILE [TABLE]\n", stderr);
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
    // Pages a usage map lists that are not the table's are passed over, one
    // line each, and the export goes on, as mdb-export does.
    options.warn = [](const std::string& line) { std::fprintf(stderr, "jetdump: %s\n", line.c_str()); };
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
    jetdump::appendHeaderLine(*columns, out);
    for (const jet::Row& row : *rows) {
        jetdump::appendRowLine(row, out);
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
