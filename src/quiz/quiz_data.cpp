/*
 * Builds the queries on `lianxi` and opens the caller's recordset on them. openQuizSet opens the
 * connection first, while openQuizSetRows and openQuestion rely on it already holding the
 * database.
 */
#include "quiz/quiz_data.h"

#include "platform/database.h"
#include "platform/program_dir.h"
#include "quiz/quiz_rules.h"

namespace {

bool openQuery(platform::Recordset& recordset, const platform::Query& query, QString& sqlText)
{
    // Copied before the open, so the caller has the text even when opening fails.
    sqlText = query.text();
    const bool isOpen = recordset.open(query);
    recordset.moveFirst();
    return isOpen;
}

platform::Query quizSetQuery(const QString& quizSetId, bool isWrongOnly)
{
    platform::Query query{"lianxi", {{"id", quizSetId}}};
    // Added to the id condition, so the set is narrowed rather than replaced.
    if (isWrongOnly)
        query.where.append({"nin", kAnswerWrong});
    return query;
}

} // namespace

QString practiceDatabasePath(const platform::ProgramDir& dir)
{
    return dir.path("\\pic\\lianxi\\lianxi.bmp");
}

int openQuizSetRows(platform::Recordset& recordset, const QString& quizSetId, bool isWrongOnly,
                    QString& sqlText)
{
    // The open's result is dropped here; callers get only the count, so a failed read looks like
    // an empty set.
    openQuery(recordset, quizSetQuery(quizSetId, isWrongOnly), sqlText);
    return recordset.recordCount();
}

int openQuizSet(platform::DbConnection& connection, platform::Recordset& recordset,
                const platform::ProgramDir& dir, const QString& quizSetId, bool isWrongOnly, QString& sqlText)
{
    connection.open(practiceDatabasePath(dir));
    return openQuizSetRows(recordset, quizSetId, isWrongOnly, sqlText);
}

bool openQuestion(platform::Recordset& recordset, const QString& key, QString& sqlText)
{
    return openQuery(recordset, {"lianxi", {{"biaoshi", key}}}, sqlText);
}
