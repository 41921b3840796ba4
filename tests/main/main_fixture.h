#pragma once

// A program directory in a temporary folder with a small lesson database built
// by our own engine, and a main window on it whose services are test doubles
// only where the end of playback, the shell and the end of the program would
// otherwise be out of the test's hands.

#include "fake_media_player.h"
#include "fakes.h"
#include "jet/builder.h"
#include "lesson/program_state.h"
#include "lesson/services.h"
#include "main/main_window.h"
#include "platform/settings_file.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

class MainWindowFixture : public ::testing::Test
{
protected:
    MainWindowFixture()
        : services{platform::ProgramDir(m_dir.path()), &player, &effects, &messages, &shell,
                   m_dir.path() + "/runtime"}
    {
        QDir(m_dir.path()).mkpath("pic/lianxi");
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return services.dir.path(relative); }
    QString settingsPath() const { return path("\\setting\\setting.ini"); }

    void writeSettings(const QString& section, const QString& key, const QString& value)
    {
        QDir(root()).mkpath("setting");
        ASSERT_TRUE(platform::SettingsFile(settingsPath()).write(section, key, value));
    }

    QString readSettings(const QString& section, const QString& key) const
    {
        return platform::SettingsFile(settingsPath()).read(section, key, "<missing>");
    }

    // Two lessons' basic texts and words, interleaved in table order, and the
    // course list of both.
    void writeLessonDatabase()
    {
        jet::TableSpec study{"study", {}, {}};
        for (const char* name : {"id", "biaoshi", "jp", "fy", "cn", "sound", "start", "end"})
            study.columns.push_back({name, jet::ColumnType::Text, 100});
        const std::vector<std::vector<std::string>> rows = {
            {"Lesson1基本课文", "k1", "はじめまして。", "hajimemashite", "初次见面。", "k0101"},
            {"Lesson3基本课文", "m1", "いただきます。", "itadakimasu", "我开动了。", "k0301"},
            {"Lesson1基本课文", "k2", "どうぞよろしく。", "douzo yoroshiku", "请多关照。", "k0102"},
            {"Lesson1单词", "w1", "家族", "かぞく", "家人", "w0101"},
            {"Lesson3基本课文", "m2", "ごちそうさま。", "gochisousama", "我吃好了。", "k0302"},
            {"Lesson3基本课文", "m3", "おやすみなさい。", "oyasuminasai", "晚安。", "k0303"},
        };
        for (const auto& r : rows)
            study.rows.push_back({r[0], r[1], r[2], r[3], r[4], r[5], "0", "0"});
        jet::TableSpec kecheng{
            "kecheng", {{"kecheng", jet::ColumnType::Text, 100}, {"kb", jet::ColumnType::Text, 50}}, {}};
        kecheng.rows = {{"Lesson1  家庭问候", "Lesson1"}, {"Lesson3  在饭店", "Lesson3"}};
        const jet::Status status =
            jet::buildDatabase(path("\\pic\\lianxi\\dc.bmp").toStdString(), {study, kecheng});
        ASSERT_TRUE(status.isOk()) << status.toString();
    }

    // A picture under "\图片\" whose width tells the files apart; the bytes are
    // PNG whatever the name's extension says, as any picture format serves.
    void writePicture(const QString& name, int width)
    {
        QDir(root()).mkpath("图片");
        QImage image(width, 10, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path("\\图片\\" + name), "PNG"));
    }

    MainWindow& createWindow()
    {
        window = std::make_unique<MainWindow>(state, services, [this](int code) { endCodes << code; });
        return *window;
    }

    template <typename T = QWidget> T* control(const char* name) const
    {
        return window->findChild<T*>(QString::fromUtf8(name));
    }

    // Navigate for items that open a modal dialog: the dialog is closed as soon
    // as its loop runs, so that the call returns. Gives the name of the dialog
    // closed, empty when none opened.
    QString navigateClosingDialog(int group, int item)
    {
        QString closed;
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&closed] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                closed = dialog->objectName();
                dialog->reject();
            }
        });
        closer.start();
        window->Navigate(group, item);
        return closed;
    }

    // Shown once the window is: hidden neither itself nor through a parent inside the window.
    bool isShown(const char* name) const
    {
        const QWidget* widget = control(name);
        return widget && widget->isVisibleTo(window.get());
    }

    FakeMediaPlayer player;
    FakeSoundEffects effects;
    FakeMessageBoxes messages;
    FakeShell shell;
    ProgramState state;

private:
    QTemporaryDir m_dir; // before services, which name it

public:
    Services services;
    QList<int> endCodes;
    std::unique_ptr<MainWindow> window;
};
