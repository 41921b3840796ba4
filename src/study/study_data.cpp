/*
 * Runs the two lookups in the `study` table, one by set id and one by item key. openStudySet has
 * to come first, since it alone opens the connection; each lookup replaces the rows that the
 * recordset held.
 */
#include "study/study_data.h"

#include "platform/database.h"
#include "platform/program_dir.h"

namespace {

void openQuery(platform::Recordset& recordset, const platform::Query& query, QString& sqlText)
{
    // The text is stored before the query is opened, so it describes the attempt even when no row
    // comes back.
    sqlText = query.text();
    recordset.open(query);
    recordset.moveFirst();
}

} // namespace

int openStudySet(platform::DbConnection& connection, platform::Recordset& recordset,
                 const platform::ProgramDir& dir, const QString& studySetId, QString& sqlText)
{
    connection.open(dir.path("\\pic\\lianxi\\dc.bmp"));
    openQuery(recordset, {"study", {{"id", studySetId}}}, sqlText);
    return recordset.recordCount();
}

void openStudyItem(platform::Recordset& recordset, const QString& key, QString& sqlText)
{
    openQuery(recordset, {"study", {{"biaoshi", key}}}, sqlText);
}
