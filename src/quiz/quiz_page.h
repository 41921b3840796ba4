#pragma once

#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/ui/picture_box.h"

namespace platform {
class DbConnection;
class Recordset;
} // namespace platform

// The quiz page (`练习容器`). The navigation finds `练习标题图片框` and
// `练习声音播放按钮` by objectName.
class QuizPage : public platform::PictureBox
{
    Q_OBJECT
public:
    QuizPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
             platform::Recordset& recordset, QWidget* parent = nullptr);

    void LoadQuizSet();

private:
    ProgramState& m_state;
    const Services& m_services;
    platform::DbConnection& m_connection;
    platform::Recordset& m_recordset;
};
