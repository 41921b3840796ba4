#pragma once

class QComboBox;

// The repeat-count choice (`朗读次数组合框`) that both programs carry, each on
// its own window and for its own RepeatCount.

// Fills the combo with "1", "2" and "3" and makes the first item current.
void FillRepeatCountCombo(QComboBox& combo);

// The integer value of the current item's text; 0 when the combo has no item.
int repeatCountChoice(const QComboBox& combo);

// repeatCount := the current item's value. The new count applies from the next
// comparison on, also in the middle of an item's repeats.
void OnRepeatCountChosen(const QComboBox& combo, int& repeatCount);

// Runs OnRepeatCountChosen whenever the learner chooses an item (also the item
// that is already current). Setting the current item from code does not.
// Requires: repeatCount outlives the combo.
void bindRepeatCountChoice(QComboBox& combo, int& repeatCount);
