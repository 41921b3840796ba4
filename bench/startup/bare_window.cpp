// The yardstick: a plain Qt Widgets window of the frame's size with one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window("Lesson1  家庭问候");
    window.setObjectName("bareWindow");
    window.resize(882, 684);
    window.show();
    return QApplication::exec();
}
