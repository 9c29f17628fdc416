#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The bar under the text view that finds text: a field for the text to find, "Match case", the
// buttons for the previous and the next, and a word on how the last search went. Enter and F3
// find the next, Shift+Enter and Shift+F3 the previous; Escape stops a search in hand, or else
// closes the bar. It only asks: the window finds, and tells it how it went.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent = nullptr);

    QString needle() const;
    bool isCaseSensitive() const;

    // Shows the bar with the focus in its field, the text given (if any) in it and selected.
    void open(const QString &needle = QString());

    enum class Outcome { Found, WrappedToStart, WrappedToEnd, NotFound, Failed, Stopped };
    // A search has begun: Escape stops it until its outcome is shown.
    void searchBegun();
    void showSearching(int percent);
    void showOutcome(Outcome outcome);

signals:
    void findRequested(bool backward);
    void stopRequested();
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void close();
    void setStatus(const QString &text);

    QLineEdit *m_field;
    QCheckBox *m_matchCase;
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_status;
    bool m_searching = false;
};
