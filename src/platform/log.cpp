/*
 * Defines the logging categories, each under a name that logging rules can filter.
 */
#include "platform/log.h"

namespace platform {
Q_LOGGING_CATEGORY(lcDb, "corvanta.db")
Q_LOGGING_CATEGORY(lcSettings, "corvanta.settings")
Q_LOGGING_CATEGORY(lcShell, "corvanta.shell")
} // namespace platform
