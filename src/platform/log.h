#pragma once

#include <QLoggingCategory>

// Diagnostics of the run-time services. The learner never sees these: a
// failed operation gives the caller the empty result it expects, and the
// reason goes here ("QT_LOGGING_RULES=corvanta.*=true" shows everything).
namespace platform {
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
} // namespace platform
