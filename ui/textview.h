#pragma once

#include "ui/documentsink.h"

#include <QByteArray>
#include <QWidget>

#include <memory>

class QLabel;
class TextEditor;
class TextLease;

// The window's text: shown and edited in an editor of its own, with long lines in pieces.
// Everything here speaks of the text (its lines, its bytes), never of the editor's document,
// which holds the pieces' soft breaks besides.
class TextView : public QWidget
{
    Q_OBJECT

public:
    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    // A break at the very end opens no line: "" has 0 lines, "\r\n" has 1.
    int lineCount() const;
    // The whole text, as one new array.
    QByteArray textBytes() const;

    // A sink to fill with a new text for this view, on any thread, for showDocument().
    std::unique_ptr<DocumentSink> newDocument() const;
    // These three replace the whole text, outside the undo history, with one textChanged().
    // While the text is lent they refuse and return false. Each throws std::bad_alloc when
    // the editor cannot hold the new text: showDocument() leaves the view empty then, the
    // other two leave the text as it was.
    bool showDocument(LoadedDocument loaded);
    bool replaceText(QByteArrayView utf8);
    bool clearText();
    // Shows the start of a text that is not held here, to be looked at only, with a notice
    // over it that says so; the next text shown takes both away. Refuses as showDocument().
    bool showStart(LoadedDocument loaded, const QString &notice);

    // The text lent to a split run, held still until the lease goes; none while it is lent
    // already, or when the view cannot vouch for its long lines' pieces any more.
    std::unique_ptr<TextLease> lease();

signals:
    void textChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    QLabel *m_notice;
    TextEditor *m_editor;
};
