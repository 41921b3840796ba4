// Tallowby's entry. For now the strip shows the current lesson and hands back
// to Corvanta from its popup menu; the reading loop comes with the companion.
#include "platform/program_dir.h"
#include "platform/settings_file.h"
#include "platform/shell_process.h"
#include "platform/ui/picture_box.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

namespace {

// Both constructor arguments are kept as references, so the directory and the shell must outlive
// the strip.
class CompanionStrip : public platform::PictureBox
{
public:
    CompanionStrip(const platform::ProgramDir& dir, platform::Shell& shell) : m_dir(dir), m_shell(shell)
    {
        setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        setWindowTitle("Tallowby");
        setWindowIcon(QIcon(":/design/app_icon.png"));
        setFixedSize(629, 80);
        setPicture(QPixmap(":/design/tallowby_strip.png"));

        auto* title = new QLabel(this);
        title->setObjectName("课程显示标签");
        // Leaves 8 pixels free above and below (8 + 64 = 72 of 80) and 17 at the right (84 + 528 =
        // 612 of 629).
        title->setGeometry(84, 8, 528, 64);
        QFont font;
        font.setFamilies({"宋体", "SimSun", "Noto Serif CJK SC", "Noto Sans CJK SC"});
        font.setPixelSize(16);
        title->setFont(font);
        title->setStyleSheet("color: #1d3336;");
        // Read once, at construction: a lesson stored later does not change the title of a running
        // strip.
        title->setText(platform::SettingsFile(dir.path("\\setting\\setting.ini"))
                           .read("课程选择", "课程名称", "Lesson1  家庭问候"));
        // Lets a right click on the title reach the strip, which opens the menu.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        move(0, 0);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The menu can live on the stack because exec() blocks until it closes.
        QMenu menu(this);
        menu.addAction("返回主窗口", this, [this] { SwitchToOtherProgram(); });
        menu.exec(event->globalPos());
    }

private:
    void SwitchToOtherProgram()
    {
        m_shell.startProgram(m_dir.root(), "Corvanta.exe");
        // Runs whatever startProgram did; exit() only makes the event loops return, so main()
        // still unwinds normally.
        QCoreApplication::exit(0);
    }

    const platform::ProgramDir& m_dir;
    platform::Shell& m_shell;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tallowby");
    const platform::ProgramDir dir = platform::ProgramDir::ofRunningProgram();
    platform::ProcessShell shell;
    // Declared after dir and shell, so it is destroyed before them.
    CompanionStrip strip(dir, shell);
    strip.show();
    QApplication::exec();
    return 0;
}
