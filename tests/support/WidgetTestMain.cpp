#include "support/SaneTestConfig.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need one QApplication for the whole run; they run offscreen.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    // No window of these tests probes the machine's scanners; scanning tests bring their own
    // SANE configuration.
    UseNoSaneBackends();
    qunsetenv("QUORVEL_FOLDER_SOURCES");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
