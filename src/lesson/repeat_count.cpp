/*
 * Offers the repeat counts in a combo and copies the learner's choice into the caller's int,
 * parsed from the item's text: "2" gives 2. Filling the combo leaves that int unchanged.
 */
#include "lesson/repeat_count.h"

#include <QComboBox>

void FillRepeatCountCombo(QComboBox& combo)
{
    combo.clear();
    combo.addItems({"1", "2", "3"});
    combo.setCurrentIndex(0);
}

int repeatCountChoice(const QComboBox& combo)
{
    return combo.currentText().toInt();
}

void OnRepeatCountChosen(const QComboBox& combo, int& repeatCount)
{
    repeatCount = repeatCountChoice(combo);
}

void bindRepeatCountChoice(QComboBox& combo, int& repeatCount)
{
    QObject::connect(&combo, &QComboBox::activated, &combo,
                     [&combo, &repeatCount] { OnRepeatCountChosen(combo, repeatCount); });
}
