#include "jet/database_impl.h"

namespace jet {

// Stands in until the updater lands; refuses, and leaves the file untouched.
Status JetDatabase::update(std::string_view table, RowId,
                           const std::vector<std::pair<std::string, std::string>>&)
{
    return Status::unsupported(m_file->name() + ": table " + std::string(table) +
                               ": storing is not available yet");
}

} // namespace jet
