/*
 * Holds the fixed table of topic panels and finds the one that belongs to a stored topic. A panel
 * is known by its position in the table, so the result of panelForTopic indexes straight into
 * topicPanels().
 */
#include "intro/intro_topics.h"

namespace intro {

const QList<TopicPanel>& topicPanels()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // kComparisonOrder below names these positions by number, so a panel added or removed here
    // needs the same change there.
    static const QList<TopicPanel> panels = {
        {"日语文字与书写容器",
         "日语文字与书写",
         {{"日语的文字单选框", "日语的文字", "\\flash\\riyudehanzi.swf"},
          {"假名的笔顺单选框", "假名的笔顺", "\\flash\\jiamingbishun.swf"},
          {"假名的由来单选框", "假名的由来", "\\flash\\jiamingyoulai.swf"},
          {"日语汉字单选框", "日语汉字", "\\flash\\riyuhanzi.swf"},
          {"长音的书写方法单选框", "长音的书写方法", "\\flash\\changyinsx.swf"},
          {"标点符号单选框", "标点符号", "\\flash\\biaodian.swf"}}},
        {"日语的发音容器",
         "日语的发音",
         {{"五十音图单选框", "五十音图", "\\flash\\wushiyin.swf"},
          {"元音单选框", "元音", "\\flash\\yuanyin.swf"},
          {"辅音单选框", "辅音", "\\flash\\fuyin.swf"},
          {"拗音单选框", "拗音", "\\flash\\aoyin.swf"},
          {"拨音单选框", "拨音、促音、长音", "\\flash\\bccy.swf"},
          {"外来词单选框", "外来词专用音节", "\\flash\\wailai.swf"}}},
        {"声调和语调容器",
         "声调与语调",
         {{"声调单选框", "声调", "\\flash\\shengdiao.swf"}, {"语调单选框", "语调", "\\flash\\yudiao.swf"}}},
        {"要注意的发音容器",
         "要注意的发音",
         {{"第一组单选框", "第一组", "\\flash\\diyizu.swf"},
          {"第二组单选框", "第二组", "\\flash\\dierzu.swf"}}},
        {"练习容器",
         "入门基础练习",
         {{"看读单选框", "看读", "\\flash\\kandu.swf"},
          {"听选单选框", "听选", "\\flash\\tingxuan.swf"},
          {"组合五十音图单选框", "组合五十音图", "\\flash\\zuhewushiyin.swf"},
          {"分组练习单选框", "分组练习", "\\flash\\fenzulianxi.swf"}}},
    };
    return panels;
}

// The default topic 入门基础练习 is compared with panels 1, 0, 2 and 3 before it matches panel 4. An
// empty topic equals none and gives -1.
int panelForTopic(const QString& topic)
{
    // The handler tries the pronunciation topic before the writing topic; with
    // five distinct values the order only matters to a reader of the handler.
    static const int kComparisonOrder[] = {1, 0, 2, 3, 4};
    for (const int panel : kComparisonOrder)
        if (topicPanels()[panel].topic == topic)
            return panel;
    return -1;
}

} // namespace intro
