#pragma once

#include "support/RecordingFolderOpener.h"
#include "support/RecordingMessageSink.h"
#include "base/FolderOpener.h"
#include "base/MessageSink.h"
#include "app/start_u.h"
#include "support/FolderFeeder.h"
#include "support/HookedRunner.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

class StripPages;

// The main window shown offscreen, its scan source a folder that the test fills (or another
// source the test names before SetUp), pages decoded by a HookedRunner, the clock at
// 12.12.2026 15:30, and its home, work folder and export folder in a temporary folder.
struct PassWindowFixture : ::testing::Test {
    static const QDate kDay;

    QTemporaryDir dir;
    FolderFeeder feederFolder;
    QString source = feederFolder.path(); // the scan source Start Scan takes its sheets from
    RecordingMessageSink messages;
    // The window's message boxes when set before SetUp (real boxes); else `messages`.
    MessageSink *boxes = nullptr;
    RecordingFolderOpener opener;
    std::unique_ptr<Tstart_f> window;
    HookedRunner *runner = nullptr;
    QString exportFolder;
    QString dayFolder;
    QList<QImage> feeder; // the sheets in the feeder folder, in the order they are scanned
    int acquisitions = 0; // scans of the source, whether or not they brought a page

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Makes and shows the window (the one before it goes), with the source chosen and its
    // export folder `exportName` in the test's folder.
    void openWindow(const QString &exportName);
    QString settingsPath() const { return dir.filePath(QStringLiteral("Quorvel.ini")); }
    StripPages &pages();
    static QStringList workFiles();
    QStringList filed() const;
    // Puts a sheet into the feeder folder, after the ones there.
    void feed(const QImage &sheet);
    // The operator presses the read button; the press is over when the pass it started has
    // ended (its pages decode on the worker meanwhile).
    void readStrip();
    // Lets the queue run until the run has come to rest. A run that scans more than maxScans
    // times, or goes on for a minute, is stopped and fails the test.
    void settle(int maxScans = 20);
};
