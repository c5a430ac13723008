#pragma once

#include "station/ReviewItem.h"

#include <QList>
#include <QString>

// The record of a day's review folder, <review folder>/review.tsv: a line for each file kept
// there, then a line for each decision the operator made on an item. The file is UTF-8 text,
// one tab-separated line each, and is replaced whole at every change (never half a file). A
// decision counts once its line is written: that is the last step of settling an item, so an
// item whose filing a kill cut short is offered again. Files kept without a line (before the
// record existed, or a kill between the file and its line) are listed as found, by their names.
//
//   item     <file> <kind> <reason or code> <time> <sheet> <source>
//   filing   <file> <code>
//   decision <file> <decision> <code> <word> <time> <account>
//
// Fields are escaped as quorvel-read's are (EscapeReaderField): a tab, line feed, carriage return
// and backslash are written \t, \n, \r and \\, any other control character \xNN.
class ReviewRecord
{
  public:
    static constexpr char kFileName[] = "review.tsv";

    // folder: the day's review folder (ReviewFolder::Path); nothing is read until load().
    explicit ReviewRecord(QString folder);

    const QString &folder() const { return m_folder; }
    QString path() const;

    // Reads the record and lists the folder's files it has no line for. A missing record is an
    // empty one; lines it can't read are passed over. Items come oldest first.
    void load();
    const QList<ReviewItem> &items() const { return m_items; }
    // The items still to settle, oldest first.
    QList<ReviewItem> undecided() const;
    // The item of a file (null when none).
    const ReviewItem *item(const QString &file) const;

    // Each writes the record whole, with its new line. Throws QuorvelError when it can't.
    // A file kept: its line (file: its path in the folder or an absolute path under it).
    void add(ReviewItem item);
    // A filing of an item's page under code begins.
    void beginFiling(const QString &file, const QString &code);
    // The decision on an item: the last step of settling it.
    void decide(const QString &file, ReviewItem::Decision decision, const QString &code, const QString &word,
                const QDateTime &at, const QString &account);

    // What a kept file's name says it is: the kind and, for a file kept for the record only, Kept.
    static ReviewItem::Kind KindOfName(const QString &file);
    // The account the program runs as.
    static QString Account();

  private:
    QString relative(const QString &file) const;
    void append(const QStringList &fields);
    void take(const QStringList &fields);

    QString m_folder;
    QList<ReviewItem> m_items;
    QByteArray m_text; // the record as read or last written
};
