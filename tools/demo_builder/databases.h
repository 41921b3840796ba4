#pragma once

// The lesson database (tables study and kecheng) and the practice database
// (table lianxi) of the course, in Access (Jet4) format.

#include "demo_builder/course.h"

#include "jet/builder.h"

#include <QString>

namespace demo {

std::vector<jet::TableSpec> lessonTables(const Course& course);
std::vector<jet::TableSpec> practiceTables(const Course& course);

// Writes both files under `lianxiDir` (the program's "\pic\lianxi\").
bool writeDatabases(const Course& course, const QString& lianxiDir, QStringList& errors);

} // namespace demo
