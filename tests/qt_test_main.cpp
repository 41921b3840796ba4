// Shared main of the Qt test binaries: one QApplication (offscreen unless the
// environment names another platform) around GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef CORVANTA_GST_OBJECT_CENSUS
    // Before GStreamer starts: the tracer sees only objects made after it.
    if (qEnvironmentVariableIsEmpty("GST_TRACERS"))
        qputenv("GST_TRACERS", "leaks(filters=GstObject)");
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
