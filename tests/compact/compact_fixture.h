#pragma once

// A program directory in a temporary folder with a small lesson database built
// by our own engine, and Tallowby's strip on it. The media player, the sound
// effects and the shell are test doubles, so that the test decides when a play
// ends and nothing is started or heard.

#include "compact/compact_reader_window.h"
#include "fake_media_player.h"
#include "fakes.h"
#include "jet/builder.h"
#include "platform/settings_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

class CompactFixture : public ::testing::Test
{
protected:
    CompactFixture() : services{platform::ProgramDir(m_dir.path()), &player, &effects, &messages, &shell, {}}
    {
        QDir(m_dir.path()).mkpath("pic/lianxi");
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return services.dir.path(relative); }
    QString settingsPath() const { return path("\\setting\\setting.ini"); }

    void writeSettings(const QString& key, const QString& value)
    {
        QDir(root()).mkpath("setting");
        ASSERT_TRUE(platform::SettingsFile(settingsPath()).write("课程选择", key, value));
    }

    QString readSettings(const QString& key) const
    {
        return platform::SettingsFile(settingsPath()).read("课程选择", key, "<missing>");
    }

    // Lesson1 has three sentences and two words, Lesson2 one sentence, interleaved
    // in table order; the course list names a Lesson9 without rows as well.
    void writeLessonDatabase()
    {
        jet::TableSpec study{"study", {}, {}};
        for (const char* name : {"id", "biaoshi", "jp", "fy", "cn", "sound", "start", "end"})
            study.columns.push_back({name, jet::ColumnType::Text, 100});
        const std::vector<std::vector<std::string>> rows = {
            {"Lesson1基本课文", "k1", "はじめまして。", "初次见面。", "k0101"},
            {"Lesson1单词", "w1", "家族", "家人", "w0101"},
            {"Lesson2基本课文", "m1", "いただきます。", "我开动了。", "k0201"},
            {"Lesson1基本课文", "k2", "どうぞよろしく。", "请多关照。", "k0102"},
            {"Lesson1单词", "w2", "兄", "哥哥", "w0102"},
            {"Lesson1基本课文", "k3", "こちらこそ。", "彼此彼此。", "k0103"},
        };
        for (const auto& r : rows)
            study.rows.push_back({r[0], r[1], r[2], "", r[3], r[4], "0", "0"});
        jet::TableSpec kecheng{
            "kecheng", {{"kecheng", jet::ColumnType::Text, 100}, {"kb", jet::ColumnType::Text, 50}}, {}};
        kecheng.rows = {
            {"Lesson1  家庭问候", "Lesson1"}, {"Lesson2  在饭店", "Lesson2"}, {"Lesson9  空", "Lesson9"}};
        const jet::Status status =
            jet::buildDatabase(path("\\pic\\lianxi\\dc.bmp").toStdString(), {study, kecheng});
        ASSERT_TRUE(status.isOk()) << status.toString();
    }

    CompactReaderWindow& createWindow()
    {
        window =
            std::make_unique<CompactReaderWindow>(state, services, [this](int code) { endCodes << code; });
        return *window;
    }

    // The sound names played so far, in order ("" for a play without one).
    QStringList soundsPlayed() const
    {
        QStringList names;
        for (const QString& played : player.played)
            names << QFileInfo(played).completeBaseName();
        return names;
    }

    bool isPolling() const
    {
        return window->逐句跟读自动下一题时钟->isActive() &&
               window->逐句跟读自动下一题时钟->interval() == CompactReaderWindow::kPollIntervalMs;
    }

    // Forgets the plays so far, as for a new start of the program.
    void forgetPlays()
    {
        player.opened.clear();
        player.played.clear();
        player.playCount = 0;
        player.stopCount = 0;
    }

    // The current play ends and the poll timer's next tick comes.
    void endPlayAndTick()
    {
        player.finish();
        window->OnPollTimerTick();
    }

    FakeMediaPlayer player;
    FakeSoundEffects effects;
    FakeShell shell;
    FakeMessageBoxes messages;
    CompactState state;

private:
    QTemporaryDir m_dir; // before services, which name it

public:
    Services services;
    QList<int> endCodes;
    std::unique_ptr<CompactReaderWindow> window;
};
