/*
 * Turns a read course into table rows and has the jet builder write them to two files.
 * lessonTables and practiceTables work in memory; writeDatabases pairs each result with its file
 * name. Cells match columns by position alone, so a column added to a list needs a value at the
 * same place in the row built below it.
 */
#include "demo_builder/databases.h"

#include <QDir>

namespace demo {
namespace {

using Cells = std::vector<std::optional<std::string>>;

// An empty string stays a present, empty cell, which differs from an empty optional.
std::optional<std::string> text(const QString& s) { return s.toStdString(); }

jet::TableSpec table(const std::string& name, const std::vector<std::string>& columns)
{
    jet::TableSpec spec;
    spec.name = name;
    for (const auto& c : columns)
        spec.columns.push_back({c, jet::ColumnType::Text, 255});
    return spec;
}

} // namespace

std::vector<jet::TableSpec> lessonTables(const Course& course)
{
    jet::TableSpec study = table("study", {"id", "biaoshi", "jp", "fy", "cn", "sound", "start", "end"});
    jet::TableSpec kecheng = table("kecheng", {"kecheng", "kb"});
    for (const Lesson& lesson : course.lessons) {
        kecheng.rows.push_back({text(lesson.title), text(lesson.index)});
        for (const StudyRow& r : lesson.study)
            study.rows.push_back(Cells{text(r.id), text(r.biaoshi), text(r.jp), text(r.fy), text(r.cn),
                                       text(r.sound), text(""), text("")});
    }
    return {study, kecheng};
}

// Reads options[0] to options[3] unchecked, so each question must arrive with four options.
std::vector<jet::TableSpec> practiceTables(const Course& course)
{
    jet::TableSpec lianxi = table("lianxi", {"id", "biaoshi", "timu", "a", "b", "c", "d", "daan", "xuanxiang",
                                             "sound", "start", "end", "nin", "shuru"});
    for (const Lesson& lesson : course.lessons)
        for (const QuizRow& q : lesson.quiz)
            lianxi.rows.push_back(Cells{text(q.id), text(q.biaoshi), text(q.timu), text(q.options[0]),
                                        text(q.options[1]), text(q.options[2]), text(q.options[3]),
                                        text(q.daan), text(q.xuanxiang), text(q.sound), text(""), text(""),
                                        text("您未做此题"), text("")});
    return {lianxi};
}

// The result reflects the whole of `errors`, so the list must come in empty: an entry left from
// earlier work gives false even when both files are written.
bool writeDatabases(const Course& course, const QString& lianxiDir, QStringList& errors)
{
    QDir().mkpath(lianxiDir);
    const struct
    {
        QString name;
        std::vector<jet::TableSpec> tables;
    } files[] = {{"dc.bmp", lessonTables(course)}, {"lianxi.bmp", practiceTables(course)}};
    // A failed file does not stop the loop, so one run reports the faults of both.
    for (const auto& f : files) {
        const jet::Status st = jet::buildDatabase((lianxiDir + "/" + f.name).toStdString(), f.tables);
        if (!st.isOk())
            errors << f.name + ": " + QString::fromStdString(st.toString());
    }
    return errors.isEmpty();
}

} // namespace demo
