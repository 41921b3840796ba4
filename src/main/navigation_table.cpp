/*
 * Holds the bar's captions and translates an item's number into the picture, mode, file or topic
 * that Navigate needs. Each lookup goes by position, so every list here must keep the order of
 * groups(). A number outside a list gives an empty string, which the callers take as "nothing to
 * open".
 */
#include "main/navigation_table.h"

namespace navigation {

namespace {

QString at(const QStringList& list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : QString();
}

} // namespace

const QList<GroupEntry>& groups()
{
    static const QList<GroupEntry> table = {
        {"课文学习", {"全文学习", "逐句跟读", "单词回想", "发音回想", "中文回想"}},
        {"强化练习", {"听读音辩日文", "按日文选中文", "按中文选日文"}},
        {"本课知识", {"应用课文FLASH", "语法解释", "表达及词语讲解", "本课专栏"}},
        {"入门基础", {"日语文字和书写", "日语的发音", "声调与语调", "要注意的发音", "入门基础练习"}},
    };
    return table;
}

QString titlePicture(int group, int item)
{
    // The quiz pictures' names differ from their captions (辨, 译文) and are kept as the course ships them.
    static const QStringList study = {
        "\\图片\\全文学习.jpg", {}, "\\图片\\单词回想.jpg", "\\图片\\发音回想.jpg", "\\图片\\中文回想.jpg"};
    static const QStringList quiz = {"\\图片\\听读音辨日文.gif", "\\图片\\按译文选日文.gif",
                                     "\\图片\\按日文选译文.gif"};
    if (group == StudyGroup)
        return at(study, item);
    if (group == QuizGroup)
        return at(quiz, item);
    return {};
}

QString recallMode(int item)
{
    // The mode is the caption itself, so item 3 gives "发音回想" and rewording a caption changes the
    // mode too. Items 0 and 1 have captions but no recall mode, hence the lower bound.
    return item >= 2 ? at(groups().at(StudyGroup).items, item) : QString();
}

QString quizModeCode(int item)
{
    static const QStringList codes = {"音选日", "日选中", "中选日"};
    return at(codes, item);
}

QString knowledgePageFile(int item)
{
    static const QStringList files = {"yingyongkewen.swf", "yfjs.swf", "biaoda.swf", "zhuanlan.swf"};
    return at(files, item);
}

QString knowledgePagePath(const QString& lessonIndex, const QString& file)
{
    // "Lesson1" and "yfjs.swf" give "\flash\Lesson1yfjs.swf".
    return "\\flash\\" + lessonIndex + file;
}

QString introTopic(int item)
{
    static const QStringList topics = {"日语文字与书写", "日语的发音", "声调与语调", "要注意的发音",
                                       "入门基础练习"};
    return at(topics, item);
}

} // namespace navigation
