#pragma once

#include <QWidget>

class Document;
class DocumentView;
class FindBar;
class QLabel;

// The window's text: its document shown and edited in a view of its own, with a notice over it
// when there is something to say about the text, and the bar that finds text under it.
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

    // A note over the text, until the next one or hideNotice().
    void showNotice(const QString &notice);
    void hideNotice();
    QString notice() const;

private:
    QLabel *m_notice;
    DocumentView *m_view;
    FindBar *m_findBar;
};
