/*
 * Opens databases and answers the read queries: table names, columns and selected rows. Each
 * public query wraps a private reader and passes its failure through staleIfChanged(). The readers
 * share one order of steps: take the shared lock, note the file's stamp, settle the code page,
 * fetch the schema through m_schema, collect the result, and compare the stamp again before
 * returning it. Nothing collected is handed out when a step fails.
 */
#include "jet/database_impl.h"

#include "jet/cell_format.h"
#include "jet/condition.h"
#include "jet/cursor.h"
#include "jet/journal.h"
#include "jet/row_codec.h"

namespace jet {

namespace {

constexpr std::size_t kMaxConditions = 2;
// Used when neither the options nor the file's header give a positive code page.
constexpr int kDefaultCodePage = 1252;

} // namespace

Result<std::unique_ptr<Database>> Database::open(const std::string& path, const OpenOptions& options)
{
    auto file = PageFile::openPath(path, options.readOnly);
    if (!file.isOk())
        return file.status();
    // Comes before a connection exists, so no query can meet a half-applied store; a failed
    // recovery fails the open.
    if (Status s = recoverOnOpen(**file, options.warn); !s.isOk())
        return s;
    return std::unique_ptr<Database>(new JetDatabase(std::move(file).value(), options));
}

Result<std::unique_ptr<Database>> Database::openMemory(std::vector<std::uint8_t> bytes,
                                                       const OpenOptions& options)
{
    // There is no recovery step here, since a journal belongs to a file at a path.
    auto file = PageFile::openMemory(std::move(bytes));
    if (!file.isOk())
        return file.status();
    return std::unique_ptr<Database>(new JetDatabase(std::move(file).value(), options));
}

// The lock is built from m_file, not from `file`, which has been moved from by then. This relies
// on m_file being declared first in the class, because members are initialised in declaration
// order.
JetDatabase::JetDatabase(std::unique_ptr<PageFile> file, const OpenOptions& options)
    : m_file(std::move(file)), m_options(options), m_locks(m_file->fd(), m_file->name()), m_skips(options.warn)
{
}

Result<int> JetDatabase::textCodePage() const
{
    auto header = m_schema.header(*m_file);
    if (!header.isOk())
        return header.status();
    const DatabaseHeader& opened = m_file->header();
    // m_file goes on using the version and key found at opening, so pages of a file rewritten with
    // others would be read with the wrong offsets or key.
    if (header->version != opened.version || header->databaseKey != opened.databaseKey)
        return Status::stale(m_file->name() + ": the file was rewritten since it was opened; open it again");
    // The caller's choice wins over the header: option 936 with header 1252 gives 936, option 0
    // with header 1250 gives 1250, and 0 in both gives 1252.
    if (m_options.jet3CodePage > 0)
        return m_options.jet3CodePage;
    return header->codePage > 0 ? header->codePage : kDefaultCodePage;
}

// Only a Corrupt status is ever replaced, and its message is kept inside the new one; other
// failures pass through unchanged.
Status JetDatabase::staleIfChanged(Status status) const
{
    // What a file being rewritten in place holds for a moment (pages past
    // its end, half-written pages) reads as damage; only a file left alone
    // is damaged.
    if (status.code() != Status::Code::Corrupt || !m_file->mayBeBeingWritten())
        return status;
    return Status::stale(m_file->name() + ": the file is being written (" + status.message() +
                         "); open it again");
}

Status JetDatabase::unchangedSince(const FileStamp& atStart) const
{
    // No store runs beside a query (it holds the shared lock), so a change
    // is a copy written over the file in place: what was read may mix the
    // two files.
    if (m_file->stamp() != atStart)
        return Status::stale(m_file->name() + ": the file changed while it was read; open it again");
    return Status::ok();
}

Result<std::vector<std::string>> JetDatabase::tableNames() const
{
    // Keeping the reader separate lets its many early returns share this one staleness check.
    auto names = readTableNames();
    if (!names.isOk())
        return staleIfChanged(names.status());
    return names;
}

Result<std::vector<Column>> JetDatabase::columns(std::string_view table) const
{
    auto columns = readColumns(table);
    if (!columns.isOk())
        return staleIfChanged(columns.status());
    return columns;
}

Result<std::vector<Row>> JetDatabase::select(std::string_view table, std::span<const Condition> where) const
{
    auto rows = selectRows(table, where);
    if (!rows.isOk())
        return staleIfChanged(rows.status());
    return rows;
}

// update() takes its definition from here instead of m_schema, so a store is planned on what the
// file holds under the exclusive lock.
Result<TableDef> JetDatabase::tableDef(PageCache& pages, CodePage& codePage, std::string_view table) const
{
    std::size_t unreadable = 0;
    auto catalog = readCatalog(pages, codePage, &unreadable);
    if (!catalog.isOk())
        return catalog.status();
    auto entry = findTable(*catalog, table, m_file->name(), unreadable);
    if (!entry.isOk())
        return entry.status();
    return readTableDef(*m_file, entry->tablePage(), entry->name, codePage);
}

Result<std::vector<std::string>> JetDatabase::readTableNames() const
{
    auto lock = lockForReading(m_locks, *m_file, m_options.warn);
    if (!lock.isOk())
        return lock.status();
    // Taken after the lock, because lockForReading() may roll back a dead store and so change the
    // file itself, and before the header is read, so that the final comparison covers that read
    // too.
    const FileStamp atStart = m_file->stamp();
    auto codePageNumber = textCodePage();
    if (!codePageNumber.isOk())
        return codePageNumber.status();
    PageCache pages = queryPages();
    CodePage codePage(*codePageNumber);
    auto catalog = m_schema.catalog(pages, codePage);
    if (!catalog.isOk())
        return catalog.status();
    std::vector<std::string> names;
    for (const CatalogEntry& e : (*catalog)->entries) {
        if (e.isUserTable())
            names.push_back(e.name);
    }
    // Last step on purpose: a change at any point of the read discards the names already gathered.
    if (Status s = unchangedSince(atStart); !s.isOk())
        return s;
    return names;
}

Result<std::vector<Column>> JetDatabase::readColumns(std::string_view table) const
{
    auto lock = lockForReading(m_locks, *m_file, m_options.warn);
    if (!lock.isOk())
        return lock.status();
    const FileStamp atStart = m_file->stamp();
    auto codePageNumber = textCodePage();
    if (!codePageNumber.isOk())
        return codePageNumber.status();
    PageCache pages = queryPages();
    CodePage codePage(*codePageNumber);
    auto snapshot = m_schema.table(pages, codePage, table);
    if (!snapshot.isOk())
        return snapshot.status();
    // Points into the snapshot, which must therefore stay in scope while `def` is used.
    const TableDef* def = &(*snapshot)->def;
    std::vector<Column> out;
    out.reserve(def->columns.size());
    // The definition's order is kept because select() fills Row::cells by the same positions.
    for (const ColumnDef& c : def->columns)
        out.push_back(publicColumn(c));
    if (Status s = unchangedSince(atStart); !s.isOk())
        return s;
    return out;
}

Result<std::vector<Row>> JetDatabase::selectRows(std::string_view table, std::span<const Condition> where) const
{
    // Checked before locking, so a refused call never touches the file. An empty `where` passes
    // and selects every row.
    if (where.size() > kMaxConditions)
        return Status::invalidArgument(m_file->name() + ": table " + std::string(table) + ": at most " +
                                       std::to_string(kMaxConditions) + " conditions");
    // Shared while reading: no store is half-applied under it.
    auto lock = lockForReading(m_locks, *m_file, m_options.warn);
    if (!lock.isOk())
        return lock.status();
    const FileStamp atStart = m_file->stamp();
    auto codePageNumber = textCodePage();
    if (!codePageNumber.isOk())
        return codePageNumber.status();
    PageCache pages = queryPages();
    CodePage codePage(*codePageNumber);
    auto snapshot = m_schema.table(pages, codePage, table);
    if (!snapshot.isOk())
        return snapshot.status();
    const TableDef* def = &(*snapshot)->def;
    // A snapshot may have no map; scanTable() then gets null.
    const UsageMap* ownedPages = (*snapshot)->ownedPages ? &*(*snapshot)->ownedPages : nullptr;

    const FormatConstants& format = m_file->format();
    std::vector<ConditionMatcher> conditions;
    for (const Condition& c : where) {
        // Columns are resolved before the scan, so an unknown name is refused even when the table
        // has no rows.
        const ColumnDef* column = def->findColumn(c.column);
        if (column == nullptr)
            return Status::invalidArgument(m_file->name() + ": table " + def->name + " has no column " +
                                           c.column);
        // The position in def->columns, not the column number: a pointer to the third entry gives
        // 2. It later names the column in a fault message.
        const auto index = static_cast<std::size_t>(column - def->columns.data());
        conditions.emplace_back(*column, index, FieldSpot::of(*column, format, fixedOrdinal(*def, index)),
                                c.value, format.version == 3, codePage);
    }

    std::vector<Row> rows;
    CellFormatter formatter(pages, codePage, def->name);
    // Reused for each row to save allocations, so its contents hold for the current row only.
    DecodedRow decoded;
    const RowShape shape = RowShape::of(*def, format);
    // Built once `conditions` is complete; adding matchers later could move the ones it was given.
    PageFilter filter(shape, conditions);
    // Reports Corrupt, the one code that select() can still turn into stale. The qualified
    // jet::where is needed because the parameter `where` hides the function.
    const auto damaged = [&](RowId id, const Status& d) {
        return Status::corrupt(jet::where(*m_file, id.page, def->name) + "row " + std::to_string(id.row) +
                               ": " + d.message());
    };
    // The condition's field is found and compared on the stored bytes first;
    // the rest of the row is decoded only when it matches. A row that does
    // not match is never read beyond its header and the condition's fields.
    Status s = scanTable(
        pages, *def,
        [&](RowId id, Bytes bytes) {
            RowFrame frame;
            // A damaged row ends the whole select instead of being left out silently. No column is
            // named, as no field has been looked at yet.
            if (RowFault f = frameRow(bytes, shape, frame, decoded.varOffsets); f != RowFault::None)
                return damaged(id, faultStatus(f, nullptr));
            for (ConditionMatcher& c : conditions) {
                FieldRef field;
                if (RowFault f = fieldAt(bytes, frame, shape, c.spot(), decoded.varOffsets, field);
                    f != RowFault::None)
                    return damaged(id, faultStatus(f, &def->columns[c.index()]));
                // An empty optional means the stored bytes alone did not settle it; the slower
                // comparison through the formatter then decides.
                std::optional<bool> matches = c.matchesText(bytes, field);
                if (!matches) {
                    bool other = false;
                    if (Status f = c.matches(formatter, bytes, field, other); !f.isOk())
                        return f;
                    matches = other;
                }
                // Ok here means "go on with the next row": conditions are joined by AND, so the
                // first mismatch drops the row and later conditions are not tried.
                if (!*matches)
                    return Status::ok();
            }
            if (Status d = decodeRow(bytes, *def, format, decoded); !d.isOk())
                return damaged(id, d);
            Row row;
            row.id = id;
            row.cells.resize(def->columns.size());
            for (std::size_t i = 0; i < def->columns.size(); ++i) {
                if (Status f = formatter.format(def->columns[i], bytes, decoded.fields[i], row.cells[i]);
                    !f.isOk())
                    return f;
            }
            rows.push_back(std::move(row));
            return Status::ok();
        },
        ownedPages, [&](const DataPage& page, RowSet& passed) { filter.passOver(page, passed); });
    if (!s.isOk())
        return s;
    if (Status changed = unchangedSince(atStart); !changed.isOk())
        return changed;
    return rows;
}

} // namespace jet
