/*
 * Offers a stretch of a document as plain text alone, comparing the shared change counter with its
 * value at construction before each read.
 */
#include "ui/editor/selectionmimedata.h"

#include "core/text/document.h"

namespace {

const QString PlainText = QStringLiteral("text/plain");

} // namespace

// The counter must not be null: it is read here, through m_changes because the parameter is
// already moved from, so m_changes must stay declared before m_changesThen.
SelectionMimeData::SelectionMimeData(Document *document, qint64 from, qint64 to,
                                     std::shared_ptr<const quint64> changes)
    : m_document(document)
    , m_from(from)
    , m_to(to)
    , m_changes(std::move(changes))
    , m_changesThen(*m_changes)
{
}

QStringList SelectionMimeData::formats() const
{
    return {PlainText};
}

bool SelectionMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == PlainText;
}

QVariant SelectionMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    Q_UNUSED(type);
    // The QPointer turns null when the document is destroyed. A count of 7 at construction and 8
    // now gives an invalid QVariant, though formats() still lists the type.
    if (mimeType != PlainText || !m_document || *m_changes != m_changesThen)
        return {};
    return m_document->text(m_from, m_to);
}
