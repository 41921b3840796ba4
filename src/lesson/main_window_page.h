#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/ui/picture_box.h"

namespace platform {
class DbConnection;
class Recordset;
} // namespace platform

// A page of Corvanta's main window. Every page works on the program-wide
// variables and on the window's one connection and recordset, which serve the
// lesson and the practice database in turn; the window owns all of them and
// outlives its pages.
class MainWindowPage : public platform::PictureBox
{
protected:
    MainWindowPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
                   platform::Recordset& recordset, QWidget* parent)
        : platform::PictureBox(parent), m_state(state), m_services(services), m_connection(connection),
          m_recordset(recordset)
    {
    }

    ProgramState& m_state;
    const Services& m_services;
    platform::DbConnection& m_connection;
    platform::Recordset& m_recordset;
};
