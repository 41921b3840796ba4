#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>
#include <functional>
#include <memory>
#include <vector>

namespace jet {
class Database;
class Status;
} // namespace jet

namespace platform {

// Why a course database failed the program, in the terms the learner is told.
struct DbFailure
{
    enum class Step { Read, Store };
    enum class Reason {
        Missing,
        NotADatabase,
        Damaged,
        Unreadable,
        NotWritable,
        ReadOnly,
        FolderNotWritable, // the file's folder refuses the files a store makes beside it
        MissingColumn,     // the table lacks a column the store writes
        RowChanged,        // the row as read is no longer in the file: changed or gone
    };
    Step step = Step::Read;
    Reason reason = Reason::Damaged;
};

// The program's reporter of database failures: every connection that cannot
// open its file, every query that cannot read it and every store that fails
// calls it with the file's path, after logging the engine's reason. One per
// program, installed by its entry; none (the default) reports nothing.
using DbFailureReporter = std::function<void(const QString& path, DbFailure failure)>;
void setDbFailureReporter(DbFailureReporter reporter);
// Tells the reporter of a failure that a layer above found itself, such as a
// row that no longer holds what it showed the learner.
void reportDbFailure(const QString& path, DbFailure failure);

// A query of the course databases: whole rows of one table, optionally where up
// to two columns equal given texts exactly. There is no SQL text anywhere.
struct Query
{
    QString table;
    QList<QPair<QString, QString>> where; // column = value, compared exactly

    // A readable form ("SELECT * FROM study WHERE id = ?") for the SqlText slot.
    QString text() const;
};

// `数据库连接1`: one open Access file. Opening replaces the file open before.
//
// Course files are replaced under a running program (an updater or a backup
// restore moves a copy over them, or copies one over them in place). When
// the engine says the path no longer names the file a query or a store used,
// or that the file is being written, the connection opens the path again and
// the query or store is repeated there, again while the engine says so, for
// about a second; only what still fails then is told. Opening waits the same
// way for a file being written.
class DbConnection
{
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // False when the file cannot be opened; the connection is then closed and
    // every query on it reads as empty.
    bool open(const QString& path, const QString& password = {});
    void close();
    bool isOpen() const;
    // True when the file was opened for reading only (it carries no write permission).
    bool isReadOnly() const;
    QString path() const;

    std::shared_ptr<jet::Database> database() const; // null when closed

private:
    friend class Recordset;
    // Opens path() again; the database held stays when that fails, so that
    // a later query tries once more. Tells nothing.
    jet::Status reopen();
    jet::Status attach(const QString& path);

    QString m_path;
    bool m_isReadOnly = false;
    std::shared_ptr<jet::Database> m_db;
};

// `记录集1`: rows of one query on a connection, walked first to past-the-end.
// A query that fails (closed connection, missing table) reads as empty: past
// the end at once, count 0. A missing field reads as the empty text.
class Recordset
{
public:
    explicit Recordset(DbConnection* connection);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool open(const Query& query);
    void moveFirst();
    void moveNext();
    bool isEof() const;
    int recordCount() const;
    QString field(const QString& name) const;
    // Writes into the current record; nothing reaches the file before update().
    // A field the table lacks makes the next update() refuse the whole record.
    void setField(const QString& name, const QString& value);
    // Stores the current record durably. False, with the file unchanged and
    // the failure told, when any field cannot be stored or there is no
    // current record. Repeated on a file moved over the one read, the store
    // goes to the row there that this query selects and that holds what was
    // read in every field not stored; with no such row it fails.
    bool update();
    void close();

private:
    struct Impl;
    // The store repeated on the file the path names now.
    jet::Status storeAgain(bool& isReadOnly);

    DbConnection* m_connection;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
