#pragma once

#include <QString>

namespace platform {
class DbConnection;
class ProgramDir;
class Recordset;
} // namespace platform

// The practice database "\pic\lianxi\lianxi.bmp" under the program directory.
QString practiceDatabasePath(const platform::ProgramDir& dir);

// Opens the recordset on the rows of `lianxi` with the given quiz-set id (only
// those whose `nin` is "错误" when isWrongOnly), in table order, through the
// file the connection holds, moved to the first record. Returns the record count.
int openQuizSetRows(platform::Recordset& recordset, const QString& quizSetId, bool isWrongOnly,
                    QString& sqlText);

// Opens the connection on the practice database (dropping whatever it held)
// and the recordset on a quiz set, moved to the first record. sqlText receives
// the query's text. Returns the record count: 0 when nothing can be read.
int openQuizSet(platform::DbConnection& connection, platform::Recordset& recordset,
                const platform::ProgramDir& dir, const QString& quizSetId, bool isWrongOnly,
                QString& sqlText);

// Opens the recordset on the question with the given key, through the file
// the connection holds, moved to the first row found. False when the file
// cannot be read (the failure is told); a key without a row reads as true,
// past the end.
bool openQuestion(platform::Recordset& recordset, const QString& key, QString& sqlText);
