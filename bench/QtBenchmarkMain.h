#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

template <typename Application> int RunBenchmarksIn(int argc, char **argv, void (*ready)())
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    if (ready)
        ready();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The main of a benchmark that needs widgets: the registered benchmarks run inside one
// QApplication, offscreen unless QT_QPA_PLATFORM names another platform. `ready` runs once the
// application exists, before the first benchmark.
inline int RunBenchmarksWithWidgets(int argc, char **argv, void (*ready)() = nullptr)
{
    return RunBenchmarksIn<QApplication>(argc, argv, ready);
}

// The same for a benchmark of the GUI-free core, which needs images and an event loop only.
inline int RunBenchmarksInGuiApplication(int argc, char **argv, void (*ready)() = nullptr)
{
    return RunBenchmarksIn<QGuiApplication>(argc, argv, ready);
}
