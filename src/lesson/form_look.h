#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

// Placing the controls of the forms, shared by every window built in code.
namespace form_look {

// Names a control after the form and puts it at its place in its parent.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int x, int y, int width, int height)
{
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

inline void setPixelFontSize(QWidget& widget, int pixelSize)
{
    QFont font = widget.font();
    font.setPixelSize(pixelSize);
    widget.setFont(font);
}

// The forms' "宋体": that face where the learner's system has it, otherwise the
// CJK serif the programs are shipped with.
inline QFont songFont(QFont font)
{
    font.setFamilies({"SimSun", "宋体", "Noto Serif CJK SC", "Noto Sans CJK SC"});
    return font;
}

} // namespace form_look
