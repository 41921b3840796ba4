// The dialogs on a desktop: each shows its own drawn header and close button
// and no frame of the window manager's, tells the window manager it cannot be
// resized, and moves by a drag on its header without leaving the screen. The
// navigation bar's focus outline follows the lesson change. Run on a display
// of their own, with openbox managing the windows and without a window manager.
#include "compact/compact_reader_window.h"
#include "compact/compact_state.h"
#include "intro/intro_lessons_window.h"
#include "main/main_fixture.h"
#include "platform/ui/image_button.h"
#include "platform/ui/navigation_bar.h"
#include "quiz/score_window.h"
#include "x11_desktop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {


// Runs `whileOpen` on the dialog named `name` once it is shown and active,
// from inside its own loop; whileOpen must close it. Stops watching when it
// goes out of scope.
class DialogWatch
{
public:
    DialogWatch(const char* name, std::function<void(QDialog&)> whileOpen)
        : m_name(QString::fromUtf8(name)), m_whileOpen(std::move(whileOpen))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { handleShownDialog(); });
        m_timer.start();
    }

    bool hasRun = false;

private:
    void handleShownDialog()
    {
        QPointer dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (hasRun || dialog.isNull() || dialog->objectName() != m_name || !dialog->isVisible())
            return;
        m_timer.stop();
        hasRun = true;
        dialog->activateWindow(); // as a window manager does with a new window
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        m_whileOpen(*dialog);
        if (!waitFor([&] { return dialog.isNull() || !dialog->isVisible(); }, 10000)) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog->reject();
        }
    }

    QString m_name;
    std::function<void(QDialog&)> m_whileOpen;
    QTimer m_timer;
};

class DesktopTest : public MainWindowFixture
{
protected:
    // Where the widget's centre is on the screen, from where the server has its
    // window: a window's own idea can lag behind a window manager's move.
    QPoint onScreen(const QWidget& widget, QPoint at)
    {
        const QWidget* top = widget.window();
        return x11.geometry(top->winId()).topLeft() + widget.mapTo(top, at);
    }
    QPoint centreOf(const QWidget& widget) { return onScreen(widget, widget.rect().center()); }

    // Whether the item's outline, its outermost ring of pixels on the screen, is
    // drawn in the focus colour; the ring's corners are rounded off, so half of it
    // is enough.
    bool hasFocusOutline(const QWidget& item)
    {
        const QPoint origin = onScreen(item, QPoint(0, 0));
        const QImage image = item.screen()
                                 ->grabWindow(0, origin.x(), origin.y(), item.width(), item.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QColor focus(0xc9, 0x84, 0x3a);
        const auto isFocusColour = [&](int x, int y) {
            const QColor pixel = image.pixelColor(x, y);
            return std::abs(pixel.red() - focus.red()) < 24 && std::abs(pixel.green() - focus.green()) < 24 &&
                   std::abs(pixel.blue() - focus.blue()) < 24;
        };
        int ring = 0, marked = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y : {0, image.height() - 1}) {
                ++ring;
                marked += isFocusColour(x, y);
            }
        for (int y = 1; y < image.height() - 1; ++y)
            for (int x : {0, image.width() - 1}) {
                ++ring;
                marked += isFocusColour(x, y);
            }
        return marked * 2 >= ring;
    }

    DesktopTest() { services.runtimeDir = QStringLiteral(CORVANTA_PROGRAM_DIR "/runtime"); }

    void SetUp() override
    {
        ASSERT_TRUE(x11.isOpen()) << "needs an X display";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_NO_FATAL_FAILURE(writeLessonDatabase());
        QDir(root()).mkpath("setting");
        createWindow();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The window manager and the server see the dialog as the learner should:
    // no frame around its own header, one fixed size, and a window that
    // follows a drag on the header and stays on the screen.
    void checkOnTheDesktop(QDialog& dialog, QPoint onHeader)
    {
        const auto id = static_cast<X11Desktop::WindowId>(dialog.winId());
        const std::optional<X11Desktop::SizeHints> hints = x11.normalHints(id);
        ASSERT_TRUE(hints.has_value());
        EXPECT_EQ(hints->minimum, dialog.size());
        EXPECT_EQ(hints->maximum, dialog.size());

        if (x11.hasWindowManager()) {
            std::optional<QList<long>> extents;
            ASSERT_TRUE(waitFor([&] { return (extents = x11.frameExtents(id)).has_value(); }, 10000));
            EXPECT_EQ(*extents, (QList<long>{0, 0, 0, 0}));
        }

        // A drag on the header moves the window by as much as the pointer went.
        const QPoint start = x11.geometry(id).topLeft();
        const QPoint grip = start + onHeader;
        const QPoint shift(-70, 45);
        x11.moveTo(grip);
        x11.press();
        for (int step = 1; step <= 5; ++step) {
            QTest::qWait(20);
            x11.moveTo(grip + shift * step / 5);
        }
        EXPECT_TRUE(waitFor([&] { return x11.geometry(id).topLeft() == start + shift; }, 10000))
            << "at " << x11.geometry(id).x() << "," << x11.geometry(id).y();
        // Dragged past the screen's corners, it stops at them.
        const QRect area = dialog.screen()->availableGeometry();
        x11.moveTo(area.bottomRight());
        EXPECT_TRUE(waitFor([&] { return x11.geometry(id).bottomRight() == area.bottomRight(); }, 10000))
            << "at " << x11.geometry(id).x() << "," << x11.geometry(id).y();
        x11.moveTo(area.topLeft());
        EXPECT_TRUE(waitFor([&] { return x11.geometry(id).topLeft() == area.topLeft(); }, 10000))
            << "at " << x11.geometry(id).x() << "," << x11.geometry(id).y();
        x11.release();
        QTest::qWait(100);
        EXPECT_EQ(dialog.pos(), area.topLeft());

        // Its own close button ends it, and is no place to drag it from.
        auto* close = dialog.findChild<QWidget*>("退出软件按钮");
        ASSERT_NE(close, nullptr);
        x11.click(centreOf(*close));
        EXPECT_TRUE(waitFor([&] { return !dialog.isVisible(); }, 10000));
    }

    X11Desktop x11;
};

TEST_F(DesktopTest, DialogsHaveOneHeaderAFixedSizeAndMoveByTheirHeader)
{
    // Tallowby's strip, always on top, is shown only while it opens its own
    // dialog: the two programs never run together.
    const auto fromStrip = [this] {
        CompactState stripState;
        CompactReaderWindow strip(stripState, services, [](int) {});
        strip.show();
        strip.OpenCourseWindow();
    };
    struct Case
    {
        const char* program;
        const char* dialog;
        QPoint onHeader; // clear of the header's buttons and radios
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Corvanta", "CourseSelectionWindow", {150, 24},
         [&] { x11.click(centreOf(*control("课程选择按钮"))); }},
        {"Tallowby", "CourseSelectionWindow", {150, 24}, fromStrip},
        {"Corvanta", "ScoreWindow", {320, 15}, [&] { OpenScoreWindow(window.get(), state, services, [] {}); }},
        {"Corvanta", "IntroLessonsWindow", {740, 20}, [&] { OpenIntroLessonsWindow(window.get(), state, services); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + ": " + c.dialog);
        DialogWatch watch(c.dialog, [&](QDialog& dialog) { checkOnTheDesktop(dialog, c.onHeader); });
        c.open();
        EXPECT_TRUE(waitFor([&] { return watch.hasRun && QApplication::activeModalWidget() == nullptr; }));
    }
}

TEST_F(DesktopTest, OnlyTheSelectedItemCarriesTheFocusOutlineAfterALessonChange)
{
    auto* bar = control<platform::NavigationBar>("主菜单");
    ASSERT_NE(bar, nullptr);
    QAbstractButton* recall = bar->itemButton(0, 2);
    x11.click(centreOf(*recall)); // 单词回想
    ASSERT_TRUE(waitFor([&] { return recall->hasFocus() && hasFocusOutline(*recall); }));

    DialogWatch watch("CourseSelectionWindow", [&](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>("课程列表框");
        ASSERT_NE(list, nullptr);
        const QRect row = list->visualItemRect(list->topLevelItem(1));
        x11.click(onScreen(*list->viewport(), row.center())); // Lesson3
        ASSERT_TRUE(waitFor([&] { return dialog.findChild<QLabel*>("kb标签")->text() == "Lesson3"; }));
        x11.click(centreOf(*dialog.findChild<QWidget*>("确定按钮")));
    });
    x11.click(centreOf(*control("课程选择按钮")));
    ASSERT_TRUE(waitFor([&] { return watch.hasRun && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(state.LessonIndex, "Lesson3");
    // The window manager gives the main window back its focus, or the
    // learner's click does where none runs.
    if (!x11.hasWindowManager())
        window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }, 10000));

    QAbstractButton* first = bar->itemButton(0, 0); // 全文学习, selected by the lesson change
    EXPECT_TRUE(waitFor([&] { return hasFocusOutline(*first); }, 10000));
    for (int item = 1; item < bar->itemCount(0); ++item) {
        SCOPED_TRACE(bar->itemButton(0, item)->text().toStdString());
        EXPECT_FALSE(hasFocusOutline(*bar->itemButton(0, item)));
    }
}

} // namespace
