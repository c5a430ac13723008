// A real message box opened while a page decodes (an export that fails, pressed during the
// reading) takes the operator's Enter at once: nothing keeps the window's input back while
// the page decodes.
#include "app/WidgetMessageSink.h"
#include "support/CleanCard.h"
#include "support/widgets/PassWindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

namespace {

struct BoxDuringDecode : PassWindowFixture {
    WidgetMessageSink realBoxes;
    void SetUp() override
    {
        boxes = &realBoxes;
        PassWindowFixture::SetUp();
        realBoxes.setParentWindow(window.get());
    }
};

TEST_F(BoxDuringDecode, AnErrorBoxOpenedWhileAPageDecodesIsAnsweredWithEnter)
{
    feed(CleanCard({"BOX-1"}));
    window->cxButton1->click();
    settle();
    ASSERT_EQ(window->station().pages().imageCount(), 1);

    // An export folder that can't be made, even by root: a file stands where its parent is.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString goodFolder = window->patch_export->text();

    QString boxText;
    bool boxStuck = false;
    bool exportReturned = false;
    // The page's decode is held until the operator has answered the box.
    runner->setHoldGate(true);
    runner->whileWaiting = [&] {
        runner->whileWaiting = nullptr;
        window->patch_export->setText(blocker + QStringLiteral("/export"));
        // The operator reads the box and presses Enter, while the page still waits for its decode.
        QTimer::singleShot(0, window.get(), [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxText = box->text();
                QTest::keyClick(box, Qt::Key_Enter);
                // A box that ignored Enter is closed by its frame, as the operator would have to.
                if (QApplication::activeModalWidget() == box) {
                    boxStuck = true;
                    box->close();
                }
            }
            runner->setHoldGate(false);
        });
        window->cxButton4->click();
        exportReturned = true;
        window->patch_export->setText(goodFolder);
    };
    readStrip();
    settle();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));

    EXPECT_TRUE(exportReturned);
    EXPECT_FALSE(boxStuck) << "the box did not take Enter while the page decoded";
    EXPECT_FALSE(boxText.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The page decoded meanwhile is filed as if nothing had happened.
    EXPECT_EQ(filed(), QStringList{QStringLiteral("BOX-1.bmp")});
}

} // namespace
