#include "platform/database.h"

#include <algorithm>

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

DbFailure::Reason storeFailure(const jet::Status& status)
{
    return status.code() == jet::Status::Code::Corrupt ? DbFailure::Reason::Damaged
                                                       : DbFailure::Reason::NotWritable;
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

} // namespace

void setDbFailureReporter(DbFailureReporter reporter)
{
    failureReporter() = std::move(reporter);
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
    jet::OpenOptions options;
    options.jet3CodePage = 936;
    // A course installed read-only can still be read; only its stores fail.
    options.readOnly = isReadOnlyFile(path);
    // Stray pages the engine passes over are told in the program's own log.
    options.warn = [](const std::string& line) { qCWarning(lcDb) << fromUtf8(line); };
    auto opened = jet::Database::open(QFile::encodeName(path).toStdString(), options);
    if (!opened.isOk()) {
        qCWarning(lcDb) << "cannot open" << path << QString::fromStdString(opened.status().toString());
        report(path, DbFailure::Step::Read, openFailure(path, opened.status()));
        return false;
    }
    m_db = std::shared_ptr<jet::Database>(std::move(opened).value());
    m_path = path;
    m_isReadOnly = options.readOnly;
    return true;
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
    std::string table;
    std::vector<std::string> columns;
    std::vector<jet::Row> rows;
    size_t position = 0;
    // Changes of the current row not yet stored, and its cells as stored.
    std::vector<std::pair<std::string, std::string>> pending;
    std::vector<jet::Cell> storedCells;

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
    }
};

Recordset::Recordset(DbConnection* connection) : m_connection(connection), m_impl(std::make_unique<Impl>()) {}

Recordset::~Recordset() = default;

bool Recordset::open(const Query& query)
{
    close();
    const auto db = m_connection ? m_connection->database() : nullptr;
    if (!db) {
        qCWarning(lcDb) << "query on a closed connection:" << query.text();
        return false;
    }
    auto columns = db->columns(utf8(query.table));
    if (!columns.isOk()) {
        qCWarning(lcDb) << query.text() << QString::fromStdString(columns.status().toString());
        report(m_connection->path(), DbFailure::Step::Read, readFailure(columns.status()));
        return false;
    }
    std::vector<jet::Condition> where;
    for (const auto& [column, value] : query.where)
        where.push_back({utf8(column), utf8(value)});
    auto rows = db->select(utf8(query.table), where);
    if (!rows.isOk()) {
        qCWarning(lcDb) << query.text() << QString::fromStdString(rows.status().toString());
        report(m_connection->path(), DbFailure::Step::Read, readFailure(rows.status()));
        return false;
    }
    m_impl->db = db;
    m_impl->path = m_connection->path();
    m_impl->isReadOnly = m_connection->isReadOnly();
    m_impl->table = utf8(query.table);
    for (const auto& column : columns.value())
        m_impl->columns.push_back(column.name);
    m_impl->rows = std::move(rows).value();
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
    if (m_impl->isEof()) {
        m_impl->discardPending();
        return false;
    }
    if (m_impl->pending.empty())
        return true;
    const jet::Status status =
        m_impl->db->update(m_impl->table, m_impl->rows[m_impl->position].id, m_impl->pending);
    if (!status.isOk()) {
        qCWarning(lcDb) << "cannot store a row of" << fromUtf8(m_impl->table)
                        << QString::fromStdString(status.toString());
        report(m_impl->path, DbFailure::Step::Store,
               m_impl->isReadOnly ? DbFailure::Reason::ReadOnly : storeFailure(status));
        m_impl->discardPending();
        return false;
    }
    m_impl->pending.clear();
    m_impl->storedCells.clear();
    return true;
}

void Recordset::close()
{
    *m_impl = Impl{};
}

} // namespace platform
