#pragma once

// The engine behind Database: one PageFile, and every query re-reads the
// table's pages through a PageCache that lives for that query only, so each
// query sees every store completed before it began. The header, catalog,
// definitions and maps are kept between queries while the pages they came
// from hold the same bytes (SchemaCache), which every query checks. The
// threads of a connection share its file lock through one ConnectionLock.
//
// The reading side lives in database.cpp; update() is the updater's.

#include "jet/catalog.h"
#include "jet/database.h"
#include "jet/lock.h"
#include "jet/page_file.h"
#include "jet/schema_cache.h"
#include "jet/skip_log.h"
#include "jet/tdef.h"
#include "jet/text_codec.h"

#include <memory>
#include <string>

namespace jet {

class JetDatabase final : public Database
{
public:
    JetDatabase(std::unique_ptr<PageFile> file, const OpenOptions& options);

    const std::string& path() const override { return m_file->name(); }
    int jetVersion() const override { return m_file->format().version; }
    Result<std::vector<std::string>> tableNames() const override;
    Result<std::vector<Column>> columns(std::string_view table) const override;
    Result<std::vector<Row>> select(std::string_view table, std::span<const Condition> where) const override;
    Status update(std::string_view table, RowId row,
                  const std::vector<std::pair<std::string, std::string>>& texts) override;
    std::vector<SkippedPage> skippedPages() const override { return m_skips.pages(); }

    // For the updater and tools.
    PageFile& pageFile() { return *m_file; }
    const PageFile& pageFile() const { return *m_file; }
    const OpenOptions& options() const { return m_options; }
    // The code page Jet3 text is read and written in, with the header as it
    // is now; IoError when the file was rewritten in place with another
    // version or database key, which this connection cannot follow.
    Result<int> textCodePage() const;
    // A cache for one query that tells this connection's log what it skips.
    PageCache queryPages() const { return PageCache(*m_file, &m_skips); }
    // The catalog entry and definition of `table`, read afresh.
    Result<TableDef> tableDef(PageCache& pages, CodePage& codePage, std::string_view table) const;
    // `status` as the stale Status when it tells of damage in a file that
    // changed since it was opened, or moments ago: it may be being written
    // over, not damaged.
    Status staleIfChanged(Status status) const;
    // Ok when the file's stamp is still `atStart`, taken under the query's lock.
    Status unchangedSince(const FileStamp& atStart) const;

private:
    Result<std::vector<std::string>> readTableNames() const;
    Result<std::vector<Column>> readColumns(std::string_view table) const;
    Result<std::vector<Row>> selectRows(std::string_view table, std::span<const Condition> where) const;

    std::unique_ptr<PageFile> m_file;
    OpenOptions m_options;
    mutable ConnectionLock m_locks;
    mutable SkipLog m_skips;
    mutable SchemaCache m_schema; // catalog, definitions and maps while their pages are unchanged
};

} // namespace jet
