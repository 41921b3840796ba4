#include "jet/database_impl.h"

#include "jet/journal.h"
#include "jet/lock.h"
#include "jet/page_cache.h"
#include "jet/update_row.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace jet {

namespace {

// Writes the planned pages under the exclusive lock: journal first, then the
// pages, then a flush, then the journal is emptied. A failure after the journal is
// complete rolls the file back before returning. `definition` names the
// table's definition pages, which the journal compares at recovery.
Status applyPlan(PageFile& file, const PagePlan& plan, const std::vector<PageNo>& definition,
                 const JournalLog& log)
{
    std::vector<PageNo> numbers;
    for (const auto& [number, page] : plan.pages)
        numbers.push_back(number);
    const bool isFile = file.fd() >= 0;
    if (isFile) {
        if (Status s = writeJournal(file.name(), file.fd(), file.pageSize(), numbers, definition); !s.isOk())
            return s;
    }
    Status s;
    for (const auto& [number, page] : plan.pages) {
        s = file.write(number, page);
        if (!s.isOk())
            break;
    }
    // Data and length are what a later read needs; the file times are not.
    if (s.isOk() && isFile && ::fdatasync(file.fd()) != 0)
        s = Status::ioError(file.name() + ": flush failed: " + std::strerror(errno));
    if (s.isOk() && !isFile)
        s = file.sync();
    if (!isFile)
        return s;
    if (!s.isOk()) {
        auto rolled = rollbackJournal(file.name(), file.fd(), log);
        (void)rolled; // the first failure is the one to report; a journal left behind is replayed later
        return s;
    }
    return clearJournal(file.name());
}

} // namespace

Status JetDatabase::update(std::string_view table, RowId row,
                           const std::vector<std::pair<std::string, std::string>>& texts)
{
    if (m_file->isReadOnly())
        return Status::invalidArgument(m_file->name() + ": table " + std::string(table) +
                                       ": the file is open read-only");
    auto lock = m_locks.acquire(FileLock::Mode::Exclusive);
    if (!lock.isOk())
        return lock.status();
    if (Status s = m_file->checkStillAtPath(); !s.isOk())
        return s;
    // A store that died before us is undone first, so this one starts from
    // a file holding only completed stores.
    if (m_file->fd() >= 0) {
        if (auto rolled = rollbackJournal(m_file->name(), m_file->fd(), m_options.warn); !rolled.isOk())
            return rolled.status();
    }
    auto codePageNumber = textCodePage();
    if (!codePageNumber.isOk())
        return staleIfChanged(codePageNumber.status());
    PageCache pages = queryPages();
    CodePage codePage(*codePageNumber);
    auto def = tableDef(pages, codePage, table);
    if (!def.isOk())
        return staleIfChanged(def.status());
    if (texts.empty())
        return Status::ok();
    auto plan = planTextUpdate(*m_file, *def, row, texts, codePage);
    if (!plan.isOk())
        return staleIfChanged(plan.status());
    return applyPlan(*m_file, *plan, def->pages, m_options.warn);
}

} // namespace jet
