#include "platform/database.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QFile>
#include <QFileInfo>

#include "jet/database.h"
#include "platform/log.h"

namespace platform {

namespace {

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

DbFailureReporter& failureReporter()
{
    static DbFailureReporter reporter;
    return reporter;
}

void report(const QString& path, DbFailure::Step step, DbFailure::Reason reason)
{
    if (failureReporter() && !path.isEmpty())
        failureReporter()(path, {step, reason});
}

// The engines write their name at byte 4 of a database's first page; a file
// without it never was a database, whatever else the engine found wrong.
bool hasDatabaseSignature(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = file.read(19).mid(4);
    return name == "Standard Jet DB" || name == "Standard ACE DB";
}

DbFailure::Reason openFailure(const QString& path, const jet::Status& status)
{
    switch (status.code()) {
    case jet::Status::Code::NotFound:
        return DbFailure::Reason::Missing;
    case jet::Status::Code::IoError:
        return QFileInfo::exists(path) ? DbFailure::Reason::Unreadable : DbFailure::Reason::Missing;
    case jet::Status::Code::Unsupported:
        return DbFailure::Reason::NotADatabase;
    default:
        return hasDatabaseSignature(path) ? DbFailure::Reason::Damaged : DbFailure::Reason::NotADatabase;
    }
}

// A query fails on a file that opened: a missing table or column means the
// file is some other database.
DbFailure::Reason readFailure(const jet::Status& status)
{
    switch (status.code()) {
    case jet::Status::Code::Corrupt:
        return DbFailure::Reason::Damaged;
    case jet::Status::Code::IoError:
        return DbFailure::Reason::Unreadable;
    default:
        return DbFailure::Reason::NotADatabase;
    }
}

// A store fails on a file that opened: a replaced file that no longer holds
// the row read is changed course data; a file that can be written in a
// folder that cannot be is the folder's refusal, as the journal goes beside
// the file.
DbFailure::Reason storeFailure(const QString& path, const jet::Status& status)
{
    if (!QFileInfo::exists(path))
        return DbFailure::Reason::Missing;
    switch (status.code()) {
    case jet::Status::Code::Corrupt:
        return DbFailure::Reason::Damaged;
    case jet::Status::Code::NotFound:
        return DbFailure::Reason::RowChanged;
    default:
        break;
    }
    const QFileInfo file(path);
    if (file.isWritable() && !QFileInfo(file.absolutePath()).isWritable())
        return DbFailure::Reason::FolderNotWritable;
    return DbFailure::Reason::NotWritable;
}

// A file that carries no write permission is read-only for every user, as the
// read-only attribute is on the course's home platform, whether or not this
// process could write it all the same.
bool isReadOnlyFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !info.isWritable() || (info.permissions() & writeBits) == 0;
}

// Repeats `attempt` while the engine says the file is being written or was
// replaced (the stale Status), with short pauses, for about a second: a copy
// over the file, or a new edition moved over it twice, has settled by then.
// What still fails after that is the caller's to tell.
template <typename Attempt>
jet::Status whileChanging(Attempt attempt)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kBudget = std::chrono::milliseconds(1000);
    constexpr auto kLongestPause = std::chrono::milliseconds(100);
    const auto deadline = Clock::now() + kBudget;
    auto pause = std::chrono::milliseconds(10);
    jet::Status status = attempt();
    while (status.isStale() && Clock::now() + pause < deadline) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
        status = attempt();
    }
    return status;
}

jet::Result<std::unique_ptr<jet::Database>> openEngine(const QString& path, bool isReadOnly)
{
    jet::OpenOptions options;
    options.jet3CodePage = 936;
    options.readOnly = isReadOnly;
    // Stray pages the engine passes over are told in the program's own log.
    options.warn = [](const std::string& line) { qCWarning(lcDb) << fromUtf8(line); };
    return jet::Database::open(QFile::encodeName(path).toStdString(), options);
}

// The columns and rows of a query, both empty when it fails.
jet::Status readRows(const jet::Database& db, const Query& query, std::vector<std::string>& columns,
                     std::vector<jet::Row>& rows)
{
    columns.clear();
    rows.clear();
    auto described = db.columns(utf8(query.table));
    if (!described.isOk())
        return described.status();
    std::vector<jet::Condition> where;
    for (const auto& [column, value] : query.where)
        where.push_back({utf8(column), utf8(value)});
    auto selected = db.select(utf8(query.table), where);
    if (!selected.isOk())
        return selected.status();
    for (const auto& column : described.value())
        columns.push_back(column.name);
    rows = std::move(selected).value();
    return jet::Status::ok();
}

} // namespace

void setDbFailureReporter(DbFailureReporter reporter)
{
    failureReporter() = std::move(reporter);
}

void reportDbFailure(const QString& path, DbFailure failure)
{
    report(path, failure.step, failure.reason);
}

QString Query::text() const
{
    QString sql = QStringLiteral("SELECT * FROM ") + table;
    for (qsizetype i = 0; i < where.size(); ++i)
        sql += (i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + where[i].first +
               QStringLiteral(" = ?");
    return sql;
}

DbConnection::DbConnection() = default;
DbConnection::~DbConnection() = default;

bool DbConnection::open(const QString& path, const QString& password)
{
    // The course databases carry no password; the engine opens any file.
    Q_UNUSED(password);
    close();
    const jet::Status status = whileChanging([&] { return attach(path); });
    if (!status.isOk()) {
        qCWarning(lcDb) << "cannot open" << path << QString::fromStdString(status.toString());
        report(path, DbFailure::Step::Read, openFailure(path, status));
        return false;
    }
    return true;
}

jet::Status DbConnection::attach(const QString& path)
{
    // A course installed read-only can still be read; only its stores fail.
    const bool isReadOnly = isReadOnlyFile(path);
    auto opened = openEngine(path, isReadOnly);
    if (!opened.isOk())
        return opened.status();
    m_db = std::shared_ptr<jet::Database>(std::move(opened).value());
    m_path = path;
    m_isReadOnly = isReadOnly;
    return jet::Status::ok();
}

jet::Status DbConnection::reopen()
{
    qCInfo(lcDb) << m_path << "is no longer the file opened; opening it again";
    return attach(m_path);
}

void DbConnection::close()
{
    m_db.reset();
    m_path.clear();
    m_isReadOnly = false;
}

bool DbConnection::isOpen() const
{
    return m_db != nullptr;
}

bool DbConnection::isReadOnly() const
{
    return m_isReadOnly;
}

QString DbConnection::path() const
{
    return m_path;
}

std::shared_ptr<jet::Database> DbConnection::database() const
{
    return m_db;
}

// The rows of the last query, taken whole when it ran. The database is held
// here too, so that a store reaches the file that the rows came from even
// after the connection has been opened on another file.
struct Recordset::Impl
{
    std::shared_ptr<jet::Database> db;
    QString path; // of the file the rows came from
    bool isReadOnly = false;
    Query query;
    std::string table;
    std::vector<std::string> columns;
    std::vector<jet::Row> rows;
    size_t position = 0;
    // Changes of the current row not yet stored, and its cells as stored.
    std::vector<std::pair<std::string, std::string>> pending;
    std::vector<jet::Cell> storedCells;
    QStringList unknownFields; // set since the last store: it must refuse the record

    bool isEof() const { return position >= rows.size(); }

    // Access matches field names without regard to case; an exact match
    // still wins.
    int columnIndex(const QString& name) const
    {
        const std::string wanted = utf8(name);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] == wanted)
                return static_cast<int>(i);
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            if (fromUtf8(columns[i]).compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    void discardPending()
    {
        if (!pending.empty() && !isEof())
            rows[position].cells = storedCells;
        pending.clear();
        storedCells.clear();
        unknownFields.clear();
    }

    bool isPending(const std::string& column) const
    {
        return std::any_of(pending.begin(), pending.end(),
                           [&](const auto& change) { return change.first == column; });
    }

    // The current row in `db`, a file moved over the one the rows came from:
    // the row the query selects there (its conditions taken from the row as
    // read, which earlier stores may have changed) that holds what was read
    // in every column this store leaves alone. Rows alike in all of those are
    // told apart by their place, as a copy keeps it.
    jet::Result<jet::RowId> findRowIn(const jet::Database& db) const
    {
        const std::string where = utf8(path) + ": table " + table + ": ";
        auto columnsThere = db.columns(table);
        if (!columnsThere.isOk())
            return columnsThere.status();
        // Columns compared: this file's place of each one read and not stored.
        std::vector<std::pair<size_t, size_t>> compared;
        for (size_t i = 0; i < columns.size() && i < storedCells.size(); ++i) {
            if (isPending(columns[i]))
                continue;
            const auto there = std::find_if(columnsThere->begin(), columnsThere->end(),
                                            [&](const jet::Column& c) { return c.name == columns[i]; });
            if (there == columnsThere->end())
                return jet::Status::notFound(where + "no column " + columns[i] + " any more");
            compared.emplace_back(i, static_cast<size_t>(there - columnsThere->begin()));
        }
        std::vector<jet::Condition> conditions;
        for (const auto& [column, value] : query.where) {
            const int at = columnIndex(column);
            const bool isKnown =
                at >= 0 && static_cast<size_t>(at) < storedCells.size() && !storedCells[at].isNull;
            conditions.push_back({utf8(column), isKnown ? storedCells[at].text : utf8(value)});
        }
        auto candidates = db.select(table, conditions);
        if (!candidates.isOk())
            return candidates.status();
        std::vector<jet::RowId> alike;
        for (const jet::Row& candidate : *candidates) {
            const bool isAlike = std::all_of(compared.begin(), compared.end(), [&](const auto& pair) {
                const jet::Cell& read = storedCells[pair.first];
                if (pair.second >= candidate.cells.size())
                    return false;
                const jet::Cell& cell = candidate.cells[pair.second];
                return read.isNull == cell.isNull && read.text == cell.text;
            });
            if (isAlike)
                alike.push_back(candidate.id);
        }
        const jet::RowId readId = rows[position].id;
        if (alike.size() == 1)
            return alike.front();
        if (std::find(alike.begin(), alike.end(), readId) != alike.end())
            return readId;
        return jet::Status::notFound(where + (alike.empty() ? "the row to store is no longer in the file"
                                                            : "the row to store cannot be told from others"));
    }
};

Recordset::Recordset(DbConnection* connection) : m_connection(connection), m_impl(std::make_unique<Impl>()) {}

Recordset::~Recordset() = default;

bool Recordset::open(const Query& query)
{
    close();
    auto db = m_connection ? m_connection->database() : nullptr;
    if (!db) {
        qCWarning(lcDb) << "query on a closed connection:" << query.text();
        return false;
    }
    Impl& r = *m_impl;
    jet::Status status = readRows(*db, query, r.columns, r.rows);
    if (status.isStale()) {
        qCInfo(lcDb) << query.text() << QString::fromStdString(status.toString());
        bool isOpenFailure = false;
        status = whileChanging([&] {
            const jet::Status reopened = m_connection->reopen();
            isOpenFailure = !reopened.isOk();
            return isOpenFailure ? reopened : readRows(*m_connection->database(), query, r.columns, r.rows);
        });
        if (isOpenFailure) {
            qCWarning(lcDb) << "cannot open again" << m_connection->path()
                            << QString::fromStdString(status.toString());
            report(m_connection->path(), DbFailure::Step::Read, openFailure(m_connection->path(), status));
            return false;
        }
        db = m_connection->database();
    }
    if (!status.isOk()) {
        qCWarning(lcDb) << query.text() << QString::fromStdString(status.toString());
        report(m_connection->path(), DbFailure::Step::Read, readFailure(status));
        return false;
    }
    r.db = db;
    r.path = m_connection->path();
    r.isReadOnly = m_connection->isReadOnly();
    r.query = query;
    r.table = utf8(query.table);
    return true;
}

void Recordset::moveFirst()
{
    m_impl->discardPending();
    m_impl->position = 0;
}

void Recordset::moveNext()
{
    m_impl->discardPending();
    if (!m_impl->isEof())
        ++m_impl->position;
}

bool Recordset::isEof() const
{
    return m_impl->isEof();
}

int Recordset::recordCount() const
{
    return static_cast<int>(m_impl->rows.size());
}

QString Recordset::field(const QString& name) const
{
    if (m_impl->isEof())
        return {};
    const int column = m_impl->columnIndex(name);
    const auto& cells = m_impl->rows[m_impl->position].cells;
    if (column < 0 || static_cast<size_t>(column) >= cells.size() || cells[column].isNull)
        return {};
    return fromUtf8(cells[column].text);
}

void Recordset::setField(const QString& name, const QString& value)
{
    if (m_impl->isEof())
        return;
    const int column = m_impl->columnIndex(name);
    auto& cells = m_impl->rows[m_impl->position].cells;
    if (column < 0 || static_cast<size_t>(column) >= cells.size()) {
        qCWarning(lcDb) << "no field" << name << "in" << fromUtf8(m_impl->table);
        if (!m_impl->unknownFields.contains(name))
            m_impl->unknownFields << name;
        return;
    }
    if (m_impl->pending.empty())
        m_impl->storedCells = cells;
    const std::string& columnName = m_impl->columns[column];
    const std::string text = utf8(value);
    auto same = std::find_if(m_impl->pending.begin(), m_impl->pending.end(),
                             [&](const auto& change) { return change.first == columnName; });
    if (same != m_impl->pending.end())
        same->second = text;
    else
        m_impl->pending.emplace_back(columnName, text);
    cells[column].isNull = false;
    cells[column].text = text;
    cells[column].bytes.clear();
}

bool Recordset::update()
{
    Impl& r = *m_impl;
    if (r.isEof()) {
        qCWarning(lcDb) << "no row to store in" << fromUtf8(r.table);
        report(r.path, DbFailure::Step::Store, DbFailure::Reason::RowChanged);
        r.discardPending();
        return false;
    }
    // A record is stored whole or not at all: one field the table lacks
    // refuses the others too.
    if (!r.unknownFields.isEmpty()) {
        qCWarning(lcDb) << "cannot store a row of" << fromUtf8(r.table) << "without the fields"
                        << r.unknownFields.join(QStringLiteral(", "));
        report(r.path, DbFailure::Step::Store, DbFailure::Reason::MissingColumn);
        r.discardPending();
        return false;
    }
    if (r.pending.empty())
        return true;
    bool isReadOnly = r.isReadOnly;
    jet::Status status = r.db->update(r.table, r.rows[r.position].id, r.pending);
    if (status.isStale()) {
        qCInfo(lcDb) << "storing a row of" << fromUtf8(r.table) << QString::fromStdString(status.toString());
        status = whileChanging([&] { return storeAgain(isReadOnly); });
    }
    if (!status.isOk()) {
        qCWarning(lcDb) << "cannot store a row of" << fromUtf8(r.table)
                        << QString::fromStdString(status.toString());
        report(r.path, DbFailure::Step::Store,
               isReadOnly ? DbFailure::Reason::ReadOnly : storeFailure(r.path, status));
        r.discardPending();
        return false;
    }
    r.pending.clear();
    r.storedCells.clear();
    return true;
}

// The rows stay those of the file read, with its row places, so every later
// store of this recordset finds its row again the same way.
jet::Status Recordset::storeAgain(bool& isReadOnly)
{
    const Impl& r = *m_impl;
    isReadOnly = false;
    std::shared_ptr<jet::Database> db;
    if (m_connection && m_connection->isOpen() && m_connection->path() == r.path) {
        if (jet::Status s = m_connection->reopen(); !s.isOk())
            return s;
        db = m_connection->database();
        isReadOnly = m_connection->isReadOnly();
    } else {
        // The connection has moved on to another file; this one is opened for the store alone.
        const bool isReadOnlyNow = isReadOnlyFile(r.path);
        auto opened = openEngine(r.path, isReadOnlyNow);
        if (!opened.isOk())
            return opened.status();
        db = std::shared_ptr<jet::Database>(std::move(opened).value());
        isReadOnly = isReadOnlyNow;
    }
    auto row = r.findRowIn(*db);
    if (!row.isOk())
        return row.status();
    return db->update(r.table, *row, r.pending);
}

void Recordset::close()
{
    *m_impl = Impl{};
}

} // namespace platform
