#pragma once

#include <QList>
#include <QString>

// The introductory lessons as the window's form lays them out: five topic
// panels, each with the radios of its sub-topics from left to right.
namespace intro {

struct SubTopic
{
    QString radio; // the radio's name
    QString caption;
    QString page; // relative to the program directory
};

struct TopicPanel
{
    QString panel; // the panel's name
    QString topic; // the topic value the navigation bar stores
    QList<SubTopic> subTopics;
};

// In the form's order, which is also the order the panels stack in.
const QList<TopicPanel>& topicPanels();

// The index into topicPanels() of the panel that shows `topic`: the topics are
// compared exactly, in the created handler's order ("日语的发音" first); -1
// when none is equal.
int panelForTopic(const QString& topic);

// The topic the window shows when none has been stored.
inline const QString kDefaultTopic = QStringLiteral("入门基础练习");

} // namespace intro
