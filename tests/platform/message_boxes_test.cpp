/*
 * Opens real modal message boxes and answers them from a timer callback, since show() does not
 * return until the box is closed. The callback runs inside the box's event loop, records what is
 * displayed and then presses a button or key. The tests compare the returned answer with the
 * recorded texts, captions and titles.
 */
#include "platform/ui/message_boxes_qt.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

using Answer = platform::MessageBoxes::Answer;
using Buttons = platform::MessageBoxes::Buttons;

// Filled while the box is open and read after show() has returned.
struct Seen
{
    QString text;
    QString title;
    QString desktopTitle; // what the window system is given
    QStringList buttons;
};

// Shows a real box and lets `act` answer it from inside its own loop.
Answer showAndAnswer(Buttons buttons, const QString& title, Seen& seen, std::function<void(QMessageBox*)> act)
{
    // Must be queued before show() blocks. Capturing `seen` by reference works because the
    // callback runs while showAndAnswer is still waiting in show().
    QTimer::singleShot(0, [&seen, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.text = box->text();
        seen.title = box->windowTitle();
        // Without a native window there is no handle, and the title stays empty.
        seen.desktopTitle = box->windowHandle() ? box->windowHandle()->title() : QString();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        // The order of buttons in a box depends on the platform's layout, so captions are sorted
        // here and the expected lists are written in sorted order.
        seen.buttons.sort();
        act(box);
    });
    return platform::QtMessageBoxes().show(nullptr, u"到底了，是否交卷？"_s, buttons, title);
}

// The box must have the button `which`, because button() returns null for one it lacks.
void click(QMessageBox* box, QMessageBox::StandardButton which)
{
    box->button(which)->click();
}

TEST(QtMessageBoxes, ReturnsTheButtonPressed)
{
    struct Case
    {
        const char* name;
        Buttons buttons;
        std::function<void(QMessageBox*)> act;
        Answer expected;
        QStringList captions;
    };
    const QStringList okOnly{u"确定"_s};
    const QStringList okCancel{u"取消"_s, u"确定"_s};
    // Escape depends on the buttons: with OK alone it answers Ok, with both it answers Cancel.
    // Return takes Ok, the default button.
    const Case cases[] = {
        {"ok", Buttons::Ok, [](QMessageBox* b) { click(b, QMessageBox::Ok); }, Answer::Ok, okOnly},
        {"escape on ok only", Buttons::Ok, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); },
         Answer::Ok, okOnly},
        {"ok of two", Buttons::OkCancel, [](QMessageBox* b) { click(b, QMessageBox::Ok); }, Answer::Ok,
         okCancel},
        {"cancel", Buttons::OkCancel, [](QMessageBox* b) { click(b, QMessageBox::Cancel); }, Answer::Cancel,
         okCancel},
        {"escape", Buttons::OkCancel, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); },
         Answer::Cancel, okCancel},
        {"enter takes ok", Buttons::OkCancel, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); },
         Answer::Ok, okCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        EXPECT_EQ(showAndAnswer(c.buttons, u"是否交卷"_s, seen, c.act), c.expected);
        EXPECT_EQ(seen.text, u"到底了，是否交卷？"_s);
        EXPECT_EQ(seen.title, u"是否交卷"_s);
        EXPECT_EQ(seen.desktopTitle, u"是否交卷"_s);
        EXPECT_EQ(seen.buttons, c.captions);
    }
}

// The widget's own title is empty, but the window system receives a single space, so the two are
// checked separately.
TEST(QtMessageBoxes, BoxWithoutTitleOfItsOwnShowsAnEmptyCaption)
{
    Seen seen;
    showAndAnswer(Buttons::Ok, {}, seen, [](QMessageBox* b) { click(b, QMessageBox::Ok); });
    EXPECT_TRUE(seen.title.isEmpty());
    EXPECT_EQ(seen.desktopTitle, u" "_s);
}

TEST(QtMessageBoxes, TextIsShownAsItStandsNeverAsMarkup)
{
    // A message may quote a file name from the course folder.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&format] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Qt gives the text label of a QMessageBox this object name. If the label is not found,
        // format keeps AutoText and the final check fails.
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
            format = label->textFormat();
        click(box, QMessageBox::Ok);
    });
    // The file name carries a bold tag pair, which automatic format detection could take for rich
    // text and hide from the reader.
    platform::QtMessageBoxes().show(nullptr, u"找不到“<b>dc</b>.bmp”"_s, Buttons::Ok);
    EXPECT_EQ(format, Qt::PlainText);
}

} // namespace
