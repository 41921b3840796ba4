#pragma once

// A program directory in a temporary folder with a lesson database built by our
// own engine, and the services of a main window with test doubles only for the
// end of playback and the message boxes.

#include "fakes.h"
#include "fake_media_player.h"
#include "jet/builder.h"
#include "lesson/program_state.h"
#include "lesson/services.h"
#include "platform/database.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

struct StudyRow
{
    std::string id, biaoshi, jp, fy, cn, sound;
};

// Rows of two lessons, interleaved, so that a selection by id and the table
// order both show.
inline std::vector<StudyRow> lessonRows()
{
    return {
        {"Lesson1基本课文", "k1", "はじめまして。", "hajimemashite", "初次见面。", "k0101"},
        {"Lesson1单词", "w1", "家族", "かぞく", "家人", "w0101"},
        {"Lesson2基本课文", "k9", "さようなら。", "sayounara", "再见。", "k0201"},
        {"Lesson1基本课文", "k2", "どうぞよろしく。", "douzo yoroshiku", "请多关照。", "k0102"},
        {"Lesson1应用课文", "a1", "おはようございます。", "ohayou gozaimasu", "早上好。", "a0101"},
        {"Lesson1单词", "w2", "父", "ちち", "父亲", "w0102"},
        {"Lesson1基本课文", "k3", "ＡＢＣです。", "ABC desu", "是ABC。", "k0103"},
        {"Lesson1单词", "w3", "母", "はは", "母亲", "w0103"},
    };
}

inline jet::TableSpec studyTable(const std::vector<StudyRow>& rows)
{
    jet::TableSpec table{"study", {}, {}};
    for (const char* name : {"id", "biaoshi", "jp", "fy", "cn", "sound", "start", "end"})
        table.columns.push_back({name, jet::ColumnType::Text, 100});
    for (const StudyRow& r : rows)
        table.rows.push_back({r.id, r.biaoshi, r.jp, r.fy, r.cn, r.sound, "0", "0"});
    return table;
}

class ProgramDirFixture
{
public:
    ProgramDirFixture()
        : services{platform::ProgramDir(m_dir.path()), &player, &effects, &messages, nullptr, {}}
    {
        QDir(m_dir.path()).mkpath("pic/lianxi");
        QDir(m_dir.path()).mkpath("setting");
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return services.dir.path(relative); }

    void writeDatabase(const std::vector<jet::TableSpec>& tables)
    {
        const jet::Status status = jet::buildDatabase(path("\\pic\\lianxi\\dc.bmp").toStdString(), tables);
        ASSERT_TRUE(status.isOk()) << status.toString();
    }

    // A one-colour picture file under "\图片\" (any image format serves under the .jpg name).
    void writePicture(const QString& name, QColor colour)
    {
        QDir(root()).mkpath("图片");
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path("\\图片\\" + name), "PNG"));
    }

private:
    QTemporaryDir m_dir; // first: the services name its path

public:
    FakeMediaPlayer player;
    FakeSoundEffects effects;
    FakeMessageBoxes messages;
    Services services;
};

// One control of a form: its parent, place, caption (null: not checked) and
// whether it is hidden before any code of the page runs.
struct FormControl
{
    const char* name;
    const char* parent;
    QRect place;
    const char* caption;
    bool isHidden;
};

inline QString captionOf(const QWidget& widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget))
        return group->title();
    return {};
}

inline void expectForm(const QWidget& form, const std::vector<FormControl>& controls)
{
    for (const FormControl& c : controls) {
        SCOPED_TRACE(c.name);
        const auto* widget = form.findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        if (!c.place.isNull()) {
            EXPECT_EQ(widget->geometry(), c.place);
        }
        if (c.caption != nullptr) {
            EXPECT_EQ(captionOf(*widget), QString::fromUtf8(c.caption));
        }
        EXPECT_EQ(widget->isHidden(), c.isHidden);
    }
}
