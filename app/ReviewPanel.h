#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class ReviewPageView;
class StationController;

// The pages the station could not file, settled at the station: the items of today's review
// record still to decide, oldest first, each with its reason and its page large. The operator
// types the ticket's printed code (or accepts the one a longer search found) and presses Enter
// to file it, or sets the page aside; the next item follows. Everything it shows comes from the
// record, and every decision goes through the controller.
class ReviewPanel : public QFrame
{
    Q_OBJECT
  public:
    ReviewPanel(StationController &station, QWidget *parent = nullptr);

    // The items as the record has them now; the one shown stays when it is still there.
    void reload();
    // The item shown (its file in the review folder; empty: none).
    QString currentFile() const { return m_current; }

    // Its controls, for the window's tests.
    QListWidget *items() const { return m_items; }
    ReviewPageView *page() const { return m_page; }
    QLineEdit *codeEdit() const { return m_code; }
    QLineEdit *wordEdit() const { return m_word; }
    QPushButton *fileButton() const { return m_file; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *asideButton() const { return m_aside; }
    QPushButton *folderButton() const { return m_folder; }
    QPushButton *closeButton() const { return m_close; }
    QLabel *reasonLabel() const { return m_reason; }
    QLabel *warningLabel() const { return m_warning; }

  signals:
    void closeRequested();

  private:
    void showItem(const QString &file);
    void fileCode();
    void setAside();
    void search();
    void codeEdited(const QString &text);
    void searchEnded(const QString &file, const QString &code);
    // The next item after a decision: the one now at the same place in the list.
    void showNextAfter(int row);

    StationController &m_station;
    QListWidget *m_items;
    ReviewPageView *m_page;
    QLabel *m_reason;
    QLabel *m_warning;
    QLineEdit *m_code;
    QLineEdit *m_word;
    QPushButton *m_file;
    QPushButton *m_search;
    QPushButton *m_aside;
    QPushButton *m_folder;
    QPushButton *m_close;
    QString m_current;
    QString m_found; // the code the longer search found for the item shown (empty: none)
};
