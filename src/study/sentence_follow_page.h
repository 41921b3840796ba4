#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/ui/picture_box.h"

namespace platform {
class DbConnection;
class Recordset;
} // namespace platform

// Typed sentence follow reading (`句子跟读容器`). The navigation finds
// `逐句跟读声音播放按钮` by its objectName.
class SentenceFollowPage : public platform::PictureBox
{
    Q_OBJECT
public:
    SentenceFollowPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
                       platform::Recordset& recordset, QWidget* parent = nullptr);

    void LoadStudySet();
    // Stops a pending advance (`逐句跟读自动下一题时钟`); called by the navigation's reset.
    void cancelPendingAdvance();

private:
    ProgramState& m_state;
    const Services& m_services;
    platform::DbConnection& m_connection;
    platform::Recordset& m_recordset;
};
