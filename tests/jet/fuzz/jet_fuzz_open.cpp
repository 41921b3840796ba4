// Opens arbitrary bytes as a database and reads every table, as a program
// would. Any crash, leak or undefined behaviour is a bug: bad files must only
// give a Status.

#include "jet/database.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    jet::OpenOptions options;
    options.warn = [](const std::string&) {}; // skipped pages are expected here, and many
    auto db = jet::Database::openMemory(std::vector<std::uint8_t>(data, data + size), options);
    if (!db.isOk())
        return 0;
    auto names = (*db)->tableNames();
    if (!names.isOk())
        return 0;
    for (const std::string& name : *names) {
        if (auto columns = (*db)->columns(name); columns.isOk() && !columns->empty()) {
            const jet::Condition where[] = {{(*columns)[0].name, "1"}};
            (void)(*db)->select(name, where);
        }
        (void)(*db)->select(name);
    }
    return 0;
}
