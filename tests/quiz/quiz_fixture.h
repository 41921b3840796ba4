#pragma once

// A program directory in a temporary folder with a practice database built by
// our own engine, the two mark pictures, and services whose doubles are only
// the media player (end of playback), the sound effects and the message boxes.

#include "course_dialog_driver.h"
#include "fake_media_player.h"
#include "fakes.h"
#include "jet/build_test_support.h"
#include "jet/builder.h"
#include "lesson/services.h"
#include "quiz/score_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct QuizRow
{
    std::string id, biaoshi, timu, a, b, c, d, daan, sound, nin, shuru;
};

inline const std::vector<std::string> kLianxiColumns = {"id",    "biaoshi", "timu", "a",         "b",
                                                        "c",     "d",       "daan", "xuanxiang", "sound",
                                                        "start", "end",     "nin",  "shuru"};

// Three sets of Lesson1 and one of Lesson2, interleaved, so that selection by
// id and table order both show. The sentence set of 音选日 has four questions;
// its third has options that differ from the answer only by blanks or case.
inline std::vector<QuizRow> quizRows()
{
    return {
        {"Lesson1音选日句子", "s1", "第一题", "おはよう。", "こんにちは。", "こんばんは。", "さようなら。",
         "おはよう。", "k0101", "您未做此题", ""},
        {"Lesson1音选日单词", "v1", "单词一", "家族", "父", "母", "兄", "家族", "w0101", "您未做此题", ""},
        {"Lesson1音选日句子", "s2", "第二题", "はい。", "いいえ。", "ええ。", "うん。", "いいえ。", "k0102",
         "您未做此题", ""},
        {"Lesson2音选日句子", "x1", "别课", "一", "二", "三", "四", "一", "k0201", "错误", "二"},
        {"Lesson1音选日句子", "s3", "第三题", "good morning", "Good  Morning", "Good Morning",
         "Good Morning ", "Good Morning", "k0103", "您未做此题", ""},
        {"Lesson1日选中句子", "j1", "いただきます。", "我开动了。", "我吃好了。", "晚安。", "再见。",
         "我开动了。", "", "您未做此题", ""},
        {"Lesson1音选日句子", "s4", "第四题", "ただいま。", "お帰りなさい。", "行ってきます。", "どうぞ。",
         "ただいま。", "k0104", "您未做此题", ""},
    };
}

inline jet::TableSpec lianxiTable(const std::vector<QuizRow>& rows)
{
    jet::TableSpec table{"lianxi", {}, {}};
    for (const std::string& name : kLianxiColumns)
        table.columns.push_back({name, jet::ColumnType::Text, 100});
    for (const QuizRow& r : rows)
        table.rows.push_back(
            {r.id, r.biaoshi, r.timu, r.a, r.b, r.c, r.d, r.daan, "A", r.sound, "", "", r.nin, r.shuru});
    return table;
}

// `nin` and `shuru` of one row as stored.
struct StoredAnswer
{
    std::string nin, shuru;
    friend bool operator==(const StoredAnswer&, const StoredAnswer&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StoredAnswer& a)
    {
        return out << "{" << a.nin << ", " << a.shuru << "}";
    }
};

class QuizProgramDir
{
public:
    QuizProgramDir() : services{platform::ProgramDir(m_dir.path()), &player, &effects, &messages, nullptr, {}}
    {
        QDir(m_dir.path()).mkpath("pic/lianxi");
        QDir(m_dir.path()).mkpath("图片");
        writePicture("输入正确.jpg", kRightColour);
        writePicture("输入错误.jpg", kWrongColour);
    }

    QString path(const QString& relative) const { return services.dir.path(relative); }
    QString practicePath() const { return path("\\pic\\lianxi\\lianxi.bmp"); }

    void writePracticeDatabase(const std::vector<QuizRow>& rows)
    {
        const jet::Status status = jet::buildDatabase(practicePath().toStdString(), {lianxiTable(rows)});
        ASSERT_TRUE(status.isOk()) << status.toString();
    }

    // Every row's answer by key, as mdb-export reads the file.
    std::map<std::string, StoredAnswer> exportedAnswers() const
    {
        std::map<std::string, StoredAnswer> answers;
        const auto table = jettest::readWithMdbExport(practicePath().toStdString(), "lianxi");
        EXPECT_TRUE(table.has_value()) << "mdb-export failed";
        if (!table)
            return answers;
        EXPECT_EQ(table->columns, kLianxiColumns);
        for (const auto& row : table->rows)
            answers[row[1].value_or("")] = {row[12].value_or(""), row[13].value_or("")};
        return answers;
    }

    StoredAnswer exportedAnswer(const std::string& key) const { return exportedAnswers()[key]; }

    inline static const QColor kRightColour{0, 160, 0};
    inline static const QColor kWrongColour{200, 0, 0};

private:
    void writePicture(const QString& name, QColor colour)
    {
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path("\\图片\\" + name), "PNG"));
    }

    QTemporaryDir m_dir; // first: the services name its path

public:
    FakeMediaPlayer player;
    FakeSoundEffects effects;
    FakeMessageBoxes messages;
    Services services;
};

// Runs `act` on the score window once it is open and active. A window that
// `act` leaves open is closed, so that a failing case cannot hang the run.
inline void onScoreWindow(std::function<void(ScoreWindow&)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* window = qobject_cast<ScoreWindow*>(QApplication::activeModalWidget());
        if (window == nullptr) {
            ADD_FAILURE() << "no score window is open";
            return;
        }
        QPointer<ScoreWindow> guard(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        act(*window);
        if (guard && guard->isVisible()) {
            ADD_FAILURE() << "the score window is still open";
            guard->reject();
        }
    });
}

// Counts the score windows that open while it lives and closes each at once,
// so that a step that must not submit cannot hang the run when it does.
class ScoreWindowWatch
{
public:
    ScoreWindowWatch()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* window = qobject_cast<ScoreWindow*>(QApplication::activeModalWidget())) {
                ++opened;
                window->reject();
            }
        });
        m_poll.start(10);
    }

    int opened = 0;

private:
    QTimer m_poll;
};

inline QPoint centreOf(const QWidget& widget)
{
    return widget.rect().center();
}

inline void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, centreOf(*widget));
}
