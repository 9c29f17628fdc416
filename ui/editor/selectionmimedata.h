#pragma once

#include <QMimeData>
#include <QPointer>

#include <memory>

class Document;

// The text of a stretch of a document as plain text, decoded only when a program asks for it:
// selecting gigabytes for the X11 selection or a drag costs nothing until they are pasted.
// Once the document has changed (its view counts the changes) or gone, the stretch no longer
// holds what was selected, and there is no text to give.
class SelectionMimeData : public QMimeData
{
    Q_OBJECT

public:
    SelectionMimeData(Document *document, qint64 from, qint64 to, std::shared_ptr<const quint64> changes);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QPointer<Document> m_document;
    qint64 m_from;
    qint64 m_to;
    std::shared_ptr<const quint64> m_changes;
    quint64 m_changesThen;
};
