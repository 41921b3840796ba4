#pragma once

#include <QString>

namespace platform {
class DbConnection;
class ProgramDir;
class Recordset;
} // namespace platform

// Opens the connection on the lesson database (dropping whatever it held) and
// the recordset on the rows of `study` with the given set id, in table order,
// moved to the first record. sqlText receives the query's text. Returns the
// record count: 0 when the file or the table cannot be read.
int openStudySet(platform::DbConnection& connection, platform::Recordset& recordset,
                 const platform::ProgramDir& dir, const QString& studySetId, QString& sqlText);

// Opens the recordset on the rows of `study` with the given key through the file
// the connection holds, moved to the first of them.
void openStudyItem(platform::Recordset& recordset, const QString& key, QString& sqlText);
