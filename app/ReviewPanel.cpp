/*
 * Lets the operator settle the review record's undecided pages. Selecting a row calls showItem,
 * which loads that page and resets the code, the word and the longer search's result. Each edit of
 * the code runs codeEdited, which sets the warning. Enter or File calls fileCode, Set aside calls
 * setAside, and Search longer calls search. The controller's reviewSearchEnded signal arrives in
 * searchEnded. After a successful decision, showNextAfter rebuilds the list and selects the entry
 * now at the same row. m_current and m_found tie these steps to the item shown.
 */
#include "app/ReviewPanel.h"

#include "base/Clock.h"
#include "reading/TicketCode.h"
#include "reading/TicketFiling.h"
#include "station/StationController.h"
#include "view/ReviewPageView.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Deleted and Kept items give empty text.
QString ReasonText(const ReviewItem &item)
{
    switch (item.kind) {
    case ReviewItem::Kind::Unread:
        // The status bar's own words for the same page.
        return item.reason.isEmpty() ? ReviewPanel::tr("No code found")
                                     : StationController::tr("Not read: %1").arg(item.reason);
    case ReviewItem::Kind::Refused:
        return StationController::tr("Code refused: %1").arg(item.reason);
    case ReviewItem::Kind::NotFiled:
        return ReviewPanel::tr("Read as %1, not filed").arg(item.reason);
    case ReviewItem::Kind::Cleared:
        return ReviewPanel::tr("Cleared before it was read");
    case ReviewItem::Kind::Held:
        return ReviewPanel::tr("From a discarded recovery store");
    case ReviewItem::Kind::Deleted:
    case ReviewItem::Kind::Kept:
        break;
    }
    return QString();
}

QString ItemLine(const ReviewItem &item)
{
    // Example: an item at 09:05:03 on sheet 2, refused with reason "X", reads "09:05:03 sheet 2",
    // the separator, then "Code refused: X". A sheet of 0 leaves out the sheet part.
    QString line = item.time.toString(QStringLiteral("HH:mm:ss"));
    if (item.sheet > 0)
        line += QLatin1Char(' ') + ReviewPanel::tr("sheet %1").arg(item.sheet);
    return line + QStringLiteral(" \u00b7 ") + ReasonText(item);
}

} // namespace

ReviewPanel::ReviewPanel(StationController &station, QWidget *parent) : QFrame(parent), m_station(station)
{
    setObjectName(QStringLiteral("reviewPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *columns = new QHBoxLayout(this);
    m_items = new QListWidget(this);
    m_items->setObjectName(QStringLiteral("reviewItems"));
    m_items->setFixedWidth(260);
    columns->addWidget(m_items);

    auto *middle = new QVBoxLayout;
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("reviewReason"));
    m_reason->setWordWrap(true);
    middle->addWidget(m_reason);
    m_page = new ReviewPageView(this);
    m_page->setObjectName(QStringLiteral("reviewPage"));
    middle->addWidget(m_page, 1);
    columns->addLayout(middle, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(tr("Ticket code"), this));
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("reviewCode"));
    m_code->setPlaceholderText(tr("Type the printed code"));
    side->addWidget(m_code);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("reviewWarning"));
    m_warning->setWordWrap(true);
    QPalette warningColour = m_warning->palette();
    warningColour.setColor(QPalette::WindowText, QColor(176, 0, 0));
    m_warning->setPalette(warningColour);
    side->addWidget(m_warning);
    m_file = new QPushButton(tr("File (Enter)"), this);
    m_file->setObjectName(QStringLiteral("reviewFile"));
    side->addWidget(m_file);
    m_search = new QPushButton(tr("Search longer"), this);
    m_search->setObjectName(QStringLiteral("reviewSearch"));
    m_search->setToolTip(tr("Drag a rectangle around the symbol to search that part alone"));
    side->addWidget(m_search);
    side->addSpacing(12);
    m_word = new QLineEdit(this);
    m_word->setObjectName(QStringLiteral("reviewWord"));
    m_word->setPlaceholderText(tr("Why (optional)"));
    side->addWidget(m_word);
    m_aside = new QPushButton(tr("Set aside"), this);
    m_aside->setObjectName(QStringLiteral("reviewAside"));
    side->addWidget(m_aside);
    side->addStretch(1);
    m_folder = new QPushButton(tr("Open folder"), this);
    m_folder->setObjectName(QStringLiteral("reviewFolder"));
    side->addWidget(m_folder);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("reviewClose"));
    side->addWidget(m_close);
    auto *sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setFixedWidth(200);
    columns->addWidget(sideBox);

    // Each row's user data holds the item's file name in the review folder.
    connect(m_items, &QListWidget::currentRowChanged, this, [this](int row) {
        if (QListWidgetItem *item = m_items->item(row))
            showItem(item->data(Qt::UserRole).toString());
    });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { fileCode(); });
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString &text) { codeEdited(text); });
    connect(m_file, &QPushButton::clicked, this, [this] { fileCode(); });
    connect(m_search, &QPushButton::clicked, this, [this] { search(); });
    connect(m_aside, &QPushButton::clicked, this, [this] { setAside(); });
    connect(m_word, &QLineEdit::returnPressed, this, [this] { setAside(); });
    connect(m_folder, &QPushButton::clicked, this, [this] { m_station.openReview(); });
    connect(m_close, &QPushButton::clicked, this, [this] { emit closeRequested(); });
    connect(&m_station, &StationController::reviewSearchEnded, this,
            [this](const QString &file, const QString &code) { searchEnded(file, code); });
}

void ReviewPanel::reload()
{
    const QString keep = m_current;
    // The blocker lasts to the end of reload, so neither clearing nor setCurrentRow runs showItem;
    // it is called once explicitly below.
    const QSignalBlocker quiet(m_items);
    m_items->clear();
    int row = -1;
    for (const ReviewItem &item : m_station.reviewRecord().undecided()) {
        auto *entry = new QListWidgetItem(ItemLine(item), m_items);
        entry->setData(Qt::UserRole, item.file);
        entry->setToolTip(item.file);
        // The item shown before stays selected when it is still undecided; otherwise the first row
        // is chosen.
        if (item.file == keep)
            row = m_items->count() - 1;
    }
    if (m_items->count() == 0) {
        m_current.clear();
        m_page->setImage(QImage());
        m_reason->setText(tr("Nothing waits for review"));
        m_code->clear();
        return;
    }
    m_items->setCurrentRow(row < 0 ? 0 : row);
    // showItem returns early for the same file with an image loaded, so a reload keeps what the
    // operator typed and the found code.
    showItem(m_items->currentItem()->data(Qt::UserRole).toString());
}

void ReviewPanel::showItem(const QString &file)
{
    // A page whose image failed to load is loaded again each time it is selected.
    if (file == m_current && !m_page->image().isNull())
        return;
    m_current = file;
    // Cleared so a code found for an earlier item can't be accepted for this one.
    m_found.clear();
    const ReviewRecord record = m_station.reviewRecord();
    const ReviewItem *item = record.item(file);
    m_reason->setText(item ? ReasonText(*item) + QStringLiteral("  (") + file + QLatin1Char(')') : file);
    m_page->setImage(QImage(record.folder() + QLatin1Char('/') + file));
    // A code read and not filed is offered again as it was read.
    m_code->setText(item && item->kind == ReviewItem::Kind::NotFiled ? item->reason : QString());
    m_word->clear();
    m_code->setFocus();
}

void ReviewPanel::codeEdited(const QString &text)
{
    // Only the first matching warning shows, in this order: not a file name, already listed,
    // already in today's day folder, then found by the longer search.
    const QString code = TicketCodeFromLines({text});
    QString warning;
    if (!code.isEmpty() && !IsValidTicketFileName(code))
        warning = tr("This code can't be a file name");
    else if (!code.isEmpty() && m_station.codes().contains(code))
        warning = tr("%1 is in the list already").arg(code);
    else if (!code.isEmpty() && !m_station.exportFolder().isEmpty() &&
             QFileInfo(FiledTicketPath(m_station.exportFolder(), CurrentLocalDateTime().date(), code)).isFile())
        warning = tr("%1 is in today's day folder already").arg(code);
    else if (!m_found.isEmpty() && code == m_found)
        warning = tr("Found by the longer search: Enter accepts it");
    m_warning->setText(warning);
}

void ReviewPanel::fileCode()
{
    if (m_current.isEmpty())
        return;
    // Taken before filing, because the filed item leaves the list.
    const int row = m_items->currentRow();
    // Filed as ReadLonger only when the typed text still gives exactly the code the search found;
    // any edit makes it Keyed.
    const bool accepted = !m_found.isEmpty() && TicketCodeFromLines({m_code->text()}) == m_found;
    if (m_station.fileReviewItem(m_current, m_code->text(),
                                 accepted ? ReviewItem::Decision::ReadLonger : ReviewItem::Decision::Keyed))
        showNextAfter(row);
    else
        m_warning->setText(m_station.statusHistory().value(m_station.statusHistory().size() - 1));
}

void ReviewPanel::setAside()
{
    if (m_current.isEmpty())
        return;
    const int row = m_items->currentRow();
    // The reason is trimmed and may be empty.
    if (m_station.setReviewItemAside(m_current, m_word->text().trimmed()))
        showNextAfter(row);
}

void ReviewPanel::search()
{
    if (m_current.isEmpty())
        return;
    m_warning->setText(tr("Searching longer ..."));
    m_station.searchReviewItem(m_current, m_page->selection());
}

void ReviewPanel::searchEnded(const QString &file, const QString &code)
{
    // A result for an item no longer shown is dropped, and m_found stays as it was.
    if (file != m_current)
        return;
    m_found = code;
    if (code.isEmpty()) {
        m_warning->setText(tr("The longer search found no code"));
        return;
    }
    m_code->setText(code);
    // setText fires textChanged only when the text differs, so this call refreshes the warning
    // when the found code was already typed.
    codeEdited(code);
    m_code->setFocus();
}

void ReviewPanel::showNextAfter(int row)
{
    // Cleared so reload doesn't keep the decided item. For example, after deciding row 2 of 5, the
    // list has 4 rows and row 2 is the next item. After deciding row 4, row 3 is selected.
    m_current.clear();
    reload();
    if (m_items->count() > 0)
        m_items->setCurrentRow(std::min(row, m_items->count() - 1));
}
