// Opens the introductory window again and again over a parent window, the way
// the navigation bar does, and reports the web engine's processes and the
// memory of the whole process tree while each window is open and after it has
// closed.
//   intro_openings_bench <program dir> [openings]
// The program directory is only read: its "\flash\" pages, its settings and
// the web engine under runtime/.
#include "intro/intro_lessons_window.h"
#include "platform/ui/browser.h"
#include "platform/ui/image_button.h"
#include "process_tree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Sample
{
    qsizetype processes = 0;
    qsizetype renderers = 0;
    long selfResidentKb = 0;
    long treePrivateKb = 0;
};

Sample sample()
{
    const QList<process_tree::Process> processes = process_tree::descendantsOf();
    return {processes.size(), process_tree::countOfPageProcesses(processes),
            process_tree::describe(getpid()).residentKb, process_tree::treePrivateKb()};
}

// Lets the event loop run until `done` holds or the time is up.
template <typename Done> bool waitUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void printRow(const char* label, int opening, const Sample& s)
{
    std::printf("%-6s %3d  %9lld  %9lld  %12ld  %14ld\n", label, opening, static_cast<long long>(s.processes),
                static_cast<long long>(s.renderers), s.selfResidentKb, s.treePrivateKb);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: intro_openings_bench <program dir> [openings]\n");
        return 2;
    }
    const int openings = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const platform::ProgramDir dir(QString::fromLocal8Bit(argv[1]));
    ProgramState state;
    const Services services{dir, nullptr, nullptr, nullptr, nullptr, dir.path("\\runtime")};

    QWidget parent;
    parent.resize(900, 720);
    parent.show();

    std::printf("%-6s %3s  %9s  %9s  %12s  %14s\n", "when", "#", "processes", "renderers", "own RSS kB",
                "tree private kB");
    printRow("start", 0, sample());
    Sample first;
    Sample last;
    for (int opening = 1; opening <= openings; ++opening) {
        // While open: once the page has loaded and had a moment to start its movie.
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* window = qobject_cast<IntroLessonsWindow*>(QApplication::activeModalWidget());
            if (window == nullptr)
                return;
            watch.stop();
            bool isLoaded = false;
            QObject::connect(window->swf播放器, &platform::Browser::pageLoaded, window,
                             [&] { isLoaded = true; });
            waitUntil([&] { return isLoaded; }, 30000);
            waitUntil([] { return false; }, 1000);
            printRow("open", opening, sample());
            window->CloseIntroWindow();
        });
        watch.start();
        OpenIntroLessonsWindow(&parent, state, services);
        waitUntil([] { return process_tree::countOfPageProcesses(process_tree::descendantsOf()) == 0; },
                  20000);
        waitUntil([] { return false; }, 500);
        // Freed heap goes back to the system first, so that only what is still held counts.
        malloc_trim(0);
        last = sample();
        if (opening == 1)
            first = last;
        printRow("closed", opening, last);
    }
    std::printf("\nafter closing 1: %lld processes, tree private %ld kB\n",
                static_cast<long long>(first.processes), first.treePrivateKb);
    std::printf("after closing %d: %lld processes, tree private %ld kB (%+ld kB)\n", openings,
                static_cast<long long>(last.processes), last.treePrivateKb,
                last.treePrivateKb - first.treePrivateKb);
    return 0;
}
