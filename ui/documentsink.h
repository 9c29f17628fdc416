#pragma once

#include "core/textsink.h"

#include <QByteArray>

#include <optional>
#include <vector>

class ILoader;
class QsciScintillaBase;

// A document for a text view, made off the GUI thread, with the places where the view shows
// a long line in pieces (see SoftBreaks).
struct LoadedDocument
{
    void *document = nullptr;
    std::vector<qint64> softBreaks;
    // See TextSink::notePartEncoding(); none for a text whose parts' encoding is not known.
    std::optional<PartFile::Encoding> partEncoding;
};

// Fills a new document for a text view, from any thread: the editor's loader takes the
// text in with no view showing it, so a view shows the whole text at once or nothing.
// Lines longer than a piece go in as pieces of at most that length, each but the last
// followed by a soft break: the editor lays out a line whole each time it draws or edits it,
// which for a line of megabytes takes seconds. A piece ends after a space in its second half
// where it has one, else between a word and punctuation, so that words stay whole; only a
// line with neither is cut where a piece is full.
class DocumentSink : public TextSink
{
public:
    // A piece is laid out in well under a millisecond, and a screenful of pieces, as the view
    // is greyed or shown again for a run, in a few.
    static constexpr qsizetype PieceBytes = 1024;

    // The editor is asked for nothing but the loader, which it makes apart from its own state.
    explicit DocumentSink(const QsciScintillaBase &editor, qsizetype pieceBytes = PieceBytes);
    // Drops a document that was not taken.
    ~DocumentSink() override;

    DocumentSink(const DocumentSink &) = delete;
    DocumentSink &operator=(const DocumentSink &) = delete;

    // Both throw std::bad_alloc when the editor cannot hold the text.
    void reserve(qsizetype bytes) override;
    void append(QByteArrayView utf8) override;
    void notePartEncoding(PartFile::Encoding encoding) override { m_partEncoding = encoding; }

    // For TextView::showDocument(), once the text is in.
    LoadedDocument takeDocument();
    // Gives back what the editor took for the text so far; the sink starts again empty.
    void discard();

private:
    // Adds the bytes, which start a line or a piece, up to where more are needed to know where
    // the piece they end in ends; returns how many it added.
    qsizetype addPieces(QByteArrayView utf8);
    qsizetype pieceEnd(QByteArrayView pieceAndNext) const;
    void add(QByteArrayView utf8);
    void addSoftBreak();

    const QsciScintillaBase &m_editor;
    const qsizetype m_pieceBytes;
    ILoader *m_loader = nullptr;
    qint64 m_added = 0;
    // The start of a piece whose end is not known yet.
    QByteArray m_pending;
    bool m_breaksLines = true;
    std::vector<qint64> m_softBreaks;
    std::optional<PartFile::Encoding> m_partEncoding;
};
