#pragma once

#include "core/split/splitplan.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class Document;
class DocumentView;
class FindBar;
class PartMarkBand;
class QLabel;
class QPushButton;
class SearchRun;

// The window's text: its document shown and edited in a view of its own, with a notice over it
// when there is something to say about the text, and the bar that finds text under it. Finding
// and going to a line are done here, whatever the text's size: a search runs off the GUI
// thread, over a copy of the text as it was asked.
class TextView : public QWidget
{
    Q_OBJECT

public:
    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    // Not owned; see DocumentView.
    void setDocument(Document *document);
    DocumentView *documentView() const { return m_view; }
    FindBar *findBar() const { return m_findBar; }

    // While a run writes the text's parts: it is read, searched and copied from, but not
    // changed, nor reloaded.
    void setReadOnly(bool readOnly);

    // A note over the text, until the next one or hideNotice(); with a Reload button beside it
    // when it offers one (see reloadRequested()).
    void showNotice(const QString &notice, bool offersReload = false);
    void hideNotice();
    QString notice() const;

    // Opens the find bar, with the selected text in it when that is of one line.
    void openFindBar();
    // Finds the find bar's text from the selection on, or back; with nothing to find, opens
    // the bar.
    void findNext(bool backward);
    // Puts the caret at the start of the line (from 1), scrolled into view; beyond the lines
    // counted so far, at the last of them.
    void goToLine(qint64 line);
    // The line (from 1) the caret is on, 0 with no text.
    qint64 caretLine() const;

    // Marks the lines where the parts of a run will begin; none with no marks.
    void setPartMarks(const std::optional<SplitPlan> &marks);
    const std::optional<SplitPlan> &partMarks() const;
    PartMarkBand *partMarkBand() const { return m_partMarkBand; }
    // Puts the caret at the start of the next part, or of the previous one; nothing moves when
    // there is none.
    void goToPartStart(bool backward);

signals:
    // The notice's Reload was clicked.
    void reloadRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createNotice();
    void showCopyRefused(qint64 bytes, qint64 limit);
    void stopSearch();
    void showSearchProgress();
    QWidget *m_notice;
    QLabel *m_noticeText;
    QPushButton *m_reloadButton;
    DocumentView *m_view;
    FindBar *m_findBar;
    PartMarkBand *m_partMarkBand;
    std::unique_ptr<SearchRun> m_search;
    QTimer m_searchProgress;
    QMetaObject::Connection m_documentChanged;
};
