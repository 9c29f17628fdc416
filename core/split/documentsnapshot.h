#pragma once

#include "core/split/partwriter.h"
#include "core/split/splittext.h"
#include "core/text/documenttext.h"
#include "core/text/textorigin.h"

#include <memory>

class Document;

// A document's text as it was at START, for a split run to read on its threads: its lines
// written as parts, in the encoding the text calls for, whether its file's bytes are held in
// memory or read from the file.
class DocumentSnapshot : public SplitText
{
public:
    // The document's text as it is now, with what the reading found of its file. Only while
    // the document is editable. Made here, from what the document tells of itself, so that the
    // text knows nothing of parts.
    static std::unique_ptr<DocumentSnapshot> of(const Document &document);
    DocumentSnapshot(DocumentText text, const TextOrigin &origin);
    ~DocumentSnapshot() override;

    qint64 lineCount() const override { return m_lineCount; }
    PartFile::Encoding partEncoding() const override;
    void writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last) const override;
    // The bytes writePart() would give the part, made the same way and counted, not written;
    // throws Failure as it does.
    qint64 partBytes(PartWriter &writer, qint64 first, qint64 last) const;

private:
    // Lines first to last as a part's bytes, the mark aside.
    PartWriter::Production production(qint64 first, qint64 last) const;
    void readSource(const std::function<void()> &read) const;
    bool fitsCodePage(bool source) const;
    void encodeRun(TextEncoding encoding, QByteArrayView bytes, bool fromSource, PartFile::Encoding partEncoding,
                   const PartWriter::Output &out) const;
    [[noreturn]] void failChanged() const;

    const DocumentText m_text;
    const TextOrigin m_origin;
    // A file without a mark is read as UTF-8 only when all of it is well-formed UTF-8.
    const bool m_sourceWellFormed;
    const qint64 m_lineCount;
    const bool m_lastRowEmpty;
    // Used by the run's worker thread alone, part after part.
    // Where the last part asked for ended: the next one begins there, found once.
    mutable qint64 m_lineAfterPart = -1;
    mutable qint64 m_placeAfterPart = 0;
    // Each byte read becomes three at most decoded (U+FFFD for a byte that is no character, a
    // code page sign beyond Latin-1).
    mutable qsizetype m_room = 0;
    mutable std::unique_ptr<char[]> m_decoded;
};
