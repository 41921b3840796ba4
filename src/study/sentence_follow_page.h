#pragma once

#include "lesson/main_window_page.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QTextEdit;
class QTimer;

namespace platform {
class DbConnection;
class ImageButton;
class ListView;
class Recordset;
} // namespace platform

// Typed sentence follow reading (`句子跟读容器`). The navigation finds
// `逐句跟读声音播放按钮` by its objectName.
//
// One item of a study set at a time: its Japanese, reading and Chinese, its
// recording (while the sound button is visible), and an input box in which
// Enter judges the typed text against the Japanese text, shows a right or
// wrong mark and moves on 500 ms later. Only the set's keys are held; each
// item's texts are read by key through the main window's connection, which the
// last LoadStudySet opened on the lesson database.
class SentenceFollowPage : public MainWindowPage
{
    Q_OBJECT
public:
    SentenceFollowPage(ProgramState& state, const Services& services, platform::DbConnection& connection,
                       platform::Recordset& recordset, QWidget* parent = nullptr);

    void LoadStudySet();
    // Stops a pending advance (`逐句跟读自动下一题时钟`); called by the navigation's reset.
    void cancelPendingAdvance();

    // The handlers of the page's events; the events call them, and so can tests.
    void NextSentence();
    void PreviousSentence();
    // Enter (with any modifier) judges and is discarded; other keys pass (false).
    bool OnTypedAnswerKey(int key);
    void OnSentenceAutoNextTick();
    void OnSentenceSoundClick();

    int sentenceIndex() const { return m_sentenceIndex; }
    int sentenceCount() const { return m_sentenceCount; }

    platform::PictureBox* 逐句跟读标题图片框;
    QLabel* 逐句跟读进度标签;
    QProgressBar* 逐句跟读进度条;
    platform::PictureBox* 图片框7;
    QRadioButton* 逐句跟读基本课文单选框;
    QRadioButton* 逐句跟读应用句子单选框;
    QRadioButton* 逐句跟读单词单选框;
    QCheckBox* 显示日文选择框;
    QCheckBox* 显示发音选择框;
    QCheckBox* 显示译文选择框;
    platform::PictureBox* 图片框6;
    QLabel* 逐句跟读日文显示框;
    QLabel* 逐句跟读发音显示框;
    QLabel* 逐句跟读中文显示框;
    platform::ImageButton* 逐句跟读声音播放按钮;
    QLabel* 标签1;
    QTextEdit* 逐句跟读输入框;
    platform::PictureBox* 输入正确错误图片框;
    platform::ImageButton* 逐句跟读上一题;
    platform::ImageButton* 逐句跟读下一题;
    QGroupBox* 分组框1; // hidden: the order list and the advance timer
    platform::ListView* 逐句跟读顺序列表框;
    QTimer* 逐句跟读自动下一题时钟;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createKindRadios();
    void createTexts();
    void createInput();
    void connectEvents();

    void ShowSentenceProgress();
    void LoadCurrentItem();
    void CheckTypedSentence();
    void OnTypedAnswerBoxEvent();
    void clearInput();


    QString m_sentenceStudyId;
    int m_sentenceCount = 0;
    int m_sentenceIndex = 0;
    bool m_isClearingInput = false;
};
