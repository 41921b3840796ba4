/*
 * Tells a repeat count picked by keyboard from an index set in code.
 */
#include "lesson/repeat_count.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

TEST(RepeatCountChoice, LearnerChoiceSetsTheCountAndCodeChangesDoNot)
{
    QComboBox combo;
    int repeatCount = 1;
    FillRepeatCountCombo(combo);
    bindRepeatCountChoice(combo, repeatCount);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "1");
    EXPECT_EQ(combo.itemText(2), "3");
    EXPECT_EQ(repeatCountChoice(combo), 1);

    // Two steps down from index 0 reach index 2, whose text is 3.
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(repeatCount, 3);

    // The box now shows 1 while the bound count keeps 3.
    combo.setCurrentIndex(0);
    EXPECT_EQ(repeatCount, 3);
    EXPECT_EQ(repeatCountChoice(combo), 1);
}
