#pragma once

// The tab-separated form jetdump prints, which compares line for line with
//   mdb-export -d '\t' -Q -e -0 '\N' -b hex -D '%Y-%m-%d %H:%M:%S'
// Tabs, line ends and backslashes inside values are escaped; NULL is \N.

#include "jet/database.h"

#include <string>
#include <vector>

namespace jetdump {

void appendHeaderLine(const std::vector<jet::Column>& columns, std::string& out);
void appendRowLine(const jet::Row& row, std::string& out);

} // namespace jetdump
