// The main window: its controls, their places and captions, the start-up order of the
// settings, activation, and the error box around event handlers.
#include "support/RecordingMessageSink.h"
#include "base/MessageSink.h"
#include "app/start_u.h"
#include "view/ThumbnailStrip.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Returns a "<missing>" marker when the file cannot be opened, so a missing file never compares
// equal to an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // On failure this ASSERT leaves only this helper.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A window over a settings file of the test's own; the plugin comes from the build folder.
struct WindowFixture : ::testing::Test
{
    QTemporaryDir dir;
    RecordingMessageSink messages;
    QString settingsPath() const { return dir.filePath(QStringLiteral("Quorvel.ini")); }
    // HOME is set before construction, and the default export folder is "quorvel" under it. The
    // window is not shown here, since stored settings are applied at first showing.
    std::unique_ptr<Tstart_f> make()
    {
        qputenv("HOME", dir.path().toUtf8());
        return std::make_unique<Tstart_f>(messages, settingsPath(), QStringLiteral(QUORVEL_BINARY_DIR));
    }
};

TEST_F(WindowFixture, ControlsCarryTheirNamesAndCaptions)
{
    auto window = make();
    EXPECT_EQ(window->windowTitle(), "start_f");
    EXPECT_EQ(window->objectName(), "start_f");

    struct Caption
    {
        const char *name;
        QString text;
    };
    const Caption buttons[] = {
        {"cxButton1", QStringLiteral("Start Scan")},
        {"cxButton2", QStringLiteral("clear (เริ่มใหม่)")},
        {"cxButton3", QStringLiteral("อ่าน QRcode (ปรับภาพเป็นแนวนอน)")},
        {"cxButton4", QStringLiteral("ส่งออก Text")},
    };
    for (const auto &b : buttons) {
        auto *button = window->findChild<QPushButton *>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.text) << b.name;
        // All four buttons start enabled.
        EXPECT_TRUE(button->isEnabled()) << b.name;
    }
    const Caption checks[] = {
        {"dialog", QStringLiteral("Show Dialog")},
        {"scan_auto_feed", QStringLiteral("scan ต่อเนื่องทีละแผ่น")},
    };
    for (const auto &c : checks) {
        auto *box = window->findChild<QCheckBox *>(QString::fromLatin1(c.name));
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->text(), c.text);
        EXPECT_FALSE(box->isChecked());
    }
    const Caption labels[] = {
        {"Label3", QStringLiteral("Colors:")},
        {"cxLabel2", QStringLiteral("Grid")},
        {"cxLabel1", QStringLiteral("กำหนดที่จัดเก็บ")},
    };
    for (const auto &l : labels) {
        auto *label = window->findChild<QLabel *>(QString::fromLatin1(l.name));
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text);
    }
    const Caption groups[] = {
        {"GroupBox2", QStringLiteral(" Select scanner ")},
        {"cxGroupBox1", QStringLiteral("Task")},
        {"cxGroupBox2", QStringLiteral("รอส่งออก")},
    };
    for (const auto &g : groups) {
        auto *group = window->findChild<QGroupBox *>(QString::fromLatin1(g.name));
        ASSERT_NE(group, nullptr) << g.name;
        EXPECT_EQ(group->title(), g.text);
    }
    // Both combo boxes start empty and not editable before the window is shown.
    for (const char *name : {"ComboBox1", "ComboBox2"}) {
        auto *combo = window->findChild<QComboBox *>(QString::fromLatin1(name));
        ASSERT_NE(combo, nullptr) << name;
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(combo->count(), 0);
    }
    // The Grid range of 1 to 5 matches the column counts the strip's layout accepts.
    EXPECT_EQ(window->grids->minimum(), 1);
    EXPECT_EQ(window->grids->maximum(), 5);
    EXPECT_EQ(window->grids->value(), 1);
    EXPECT_TRUE(window->memScanResults->isReadOnly());
    EXPECT_TRUE(window->data_list->isReadOnly());
    EXPECT_TRUE(window->data_list->toPlainText().isEmpty());
    EXPECT_EQ(window->patch_export->text(), QDir(dir.path()).filePath(QStringLiteral("quorvel")));
}

TEST_F(WindowFixture, MenusHoldTheirItemsInOrder)
{
    auto window = make();
    // The dashed caption is an ordinary action, not a separator, so the menu holds seven actions.
    const QStringList names = {"RemovePage1", "N1", "N11", "iff1", "N901", "N4", "Load1"};
    const QStringList captions = {QStringLiteral("ลบหน้านี้"),
                                  QStringLiteral("ย้ายไปด้านหน้าสุด"),
                                  QStringLiteral("ย้ายไปด้านหน้า 1 ระดับ"),
                                  QStringLiteral("หมุน 180 องศา"),
                                  QStringLiteral("หมุน 90 องศา"),
                                  QStringLiteral("------------------"),
                                  QStringLiteral("Load จากภายนอก (Tif)")};
    const auto actions = window->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(actions[i]->objectName(), names[i]);
        EXPECT_EQ(actions[i]->text(), captions[i]);
        EXPECT_FALSE(actions[i]->isSeparator());
    }
    ASSERT_EQ(window->PopupMenu2->actions().size(), 1);
    EXPECT_EQ(window->PopupMenu2->actions()[0]->objectName(), "ext1");
    EXPECT_EQ(window->PopupMenu2->actions()[0]->text(), QStringLiteral("ส่งออก Text"));
    // Custom context-menu policy makes a right click emit customContextMenuRequested instead of
    // opening Qt's default menu.
    EXPECT_EQ(window->ImageEnMView1->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(window->data_list->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(WindowFixture, LayoutAsDesigned)
{
    auto window = make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->centralWidget()->width(), 1112);
    EXPECT_EQ(window->upperBand->height(), 268);
    EXPECT_EQ(window->ImageEnMView1->height(), 362);
    EXPECT_EQ(window->ImageEnMView1->width(), 1112);
    EXPECT_EQ(window->Panel1->width(), 273);
    EXPECT_EQ(window->Panel2->width(), 224);
    EXPECT_EQ(window->cxSplitter1->objectName(), "cxSplitter1");
    EXPECT_EQ(window->cxSplitter1->width(), 8);
    EXPECT_EQ(window->cxSplitter2->width(), 8);
    EXPECT_EQ(window->GroupBox2->height(), 88);
    EXPECT_EQ(window->cxGroupBox1->height(), 65);
    EXPECT_EQ(window->data_list->height(), 132);
    EXPECT_FALSE(window->imgScan->isVisible());
    EXPECT_FALSE(window->shpSelector->isVisible());
    // The scan picture is a child of ImageEnView1, not of the window.
    EXPECT_EQ(window->imgScan->parentWidget(), window->ImageEnView1);
    // The panels' order, left to right.
    EXPECT_LT(window->Panel1->x(), window->ImageEnView1->x());
    EXPECT_LT(window->ImageEnView1->x(), window->Panel2->x());
    // The export button sits on the caption row of its group, inside the group.
    EXPECT_LT(window->cxButton4->y(), window->data_list->y());
    // geometry() is in the group's coordinates, so a right edge within the group's width keeps the
    // button inside it.
    EXPECT_LE(window->cxButton4->geometry().right(), window->cxGroupBox2->width());
}

TEST_F(WindowFixture, FirstStartWritesEmptyFileAtRestoreAndFiveLinesAtClose)
{
    auto window = make();
    EXPECT_FALSE(QFile::exists(settingsPath()));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Restoring at first showing creates an empty file when none existed.
    EXPECT_EQ(readAll(settingsPath()), QByteArray());
    EXPECT_EQ(window->activationCount(), 1);
    window->close();
    // Five lines under the [start_f] heading, with CRLF line ends and a trailing blank line.
    const QByteArray expected = "[start_f]\r\nFormVersion=0\r\npatch_export_Text=" +
                                QDir(dir.path()).filePath(QStringLiteral("quorvel")).toUtf8() +
                                "\r\ndialog_Checked=FALSE\r\nscan_auto_feed_Checked=FALSE\r\n\r\n";
    EXPECT_EQ(readAll(settingsPath()), expected);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(WindowFixture, StoredValuesComeBackAtFirstShowing)
{
    // "yes" and "1" are both read as checked.
    writeAll(settingsPath(), "[start_f]\r\nFormVersion=0\r\npatch_export_Text=/srv/tickets\r\n"
                             "dialog_Checked=yes\r\nscan_auto_feed_Checked=1\r\n");
    auto window = make();
    // Nothing is applied before the window is shown.
    EXPECT_EQ(window->patch_export->text(), QDir(dir.path()).filePath(QStringLiteral("quorvel")));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->patch_export->text(), "/srv/tickets");
    EXPECT_TRUE(window->dialog->isChecked());
    EXPECT_TRUE(window->scan_auto_feed->isChecked());
    window->scan_auto_feed->setChecked(false);
    window->close();
    // Closing writes the unchecked box as FALSE.
    EXPECT_TRUE(readAll(settingsPath()).contains("scan_auto_feed_Checked=FALSE\r\n"));
}

TEST_F(WindowFixture, BadFormVersionShowsTheErrorBoxAndKeepsStoredValues)
{
    const QByteArray stored = "[start_f]\r\nFormVersion=abc\r\npatch_export_Text=/srv/tickets\r\n"
                              "dialog_Checked=TRUE\r\nscan_auto_feed_Checked=TRUE\r\n\r\n";
    writeAll(settingsPath(), stored);
    auto window = make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A non-integer FormVersion raises exactly one error box, and the stored values are not
    // applied to the controls.
    ASSERT_EQ(messages.errors, QStringList{"'abc' is not a valid integer value."});
    EXPECT_FALSE(window->dialog->isChecked());
    window->dialog->setChecked(false);
    window->close();
    QByteArray expected = stored;
    expected.replace("FormVersion=abc", "FormVersion=0");
    // On close only FormVersion is rewritten, as 0; the other stored values stay as they were,
    // including those the controls do not show.
    EXPECT_EQ(readAll(settingsPath()), expected);
}

TEST_F(WindowFixture, DestroyedWithoutCloseStillSavesOnce)
{
    {
        auto window = make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->patch_export->setText(QStringLiteral("/data/export"));
    }
    EXPECT_TRUE(readAll(settingsPath()).contains("patch_export_Text=/data/export\r\n"));
}

TEST_F(WindowFixture, OwnMessageBoxesActivateTheWindowAgain)
{
    auto window = make();
    window->showMessage(QStringLiteral("before showing"));
    // A box shown before the window appears records its message but counts no activation.
    EXPECT_EQ(window->activationCount(), 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->activationCount(), 1);
    window->showMessage(QStringLiteral("one"));
    window->showError(QStringLiteral("two"));
    EXPECT_EQ(window->activationCount(), 3);
    EXPECT_EQ(messages.messages, (QStringList{"before showing", "one"}));
    // Errors get a trailing full stop: "two" is recorded as "two.".
    EXPECT_EQ(messages.errors, QStringList{"two."});
}

TEST_F(WindowFixture, PluginGatePassesWithThePluginBeside)
{
    auto window = make();
    // With the plugin in the build folder, construction asks for no termination and shows no
    // message.
    EXPECT_FALSE(window->terminationRequested());
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(WindowFixture, StripSelectsOnLeftReleaseOnly)
{
    auto window = make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ThumbnailStrip *strip = window->ImageEnMView1;
    QImage page(200, 100, QImage::Format_RGB888);
    page.fill(Qt::white);
    strip->pages().appendImage(page);
    strip->pages().appendImage(page);
    const QPoint second = strip->thumbRect(1).center();
    QTest::mousePress(strip->viewport(), Qt::LeftButton, {}, second);
    // A press alone selects nothing; the selection comes on the left button's release.
    EXPECT_EQ(strip->pages().selectedImage(), -1) << "selected on release, not on press";
    QTest::mouseRelease(strip->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(strip->pages().selectedImage(), 1);
    // A right click leaves the selection where it was.
    QTest::mouseClick(strip->viewport(), Qt::RightButton, {}, strip->thumbRect(0).center());
    EXPECT_EQ(strip->pages().selectedImage(), 1);
}

} // namespace
