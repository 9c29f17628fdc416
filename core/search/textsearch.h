#pragma once

#include "core/encodings/textencoding.h"
#include "core/search/encodedneedle.h"

#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

class DocumentText;

// Finds a text in a document's text, the file's bytes and what was typed alike, at the speed of
// reading the bytes: the text looked for is put in each piece's encoding, every case of each of
// its characters with it when without case, and looked for among the piece's bytes
// (EncodedNeedle); only a match across two pieces is looked for in characters. Without case,
// characters match as QString matches them without case. As in a text box, a match never takes
// in a line break: a text that holds one is never found.
class TextSearch
{
public:
    TextSearch(const QString &needle, bool caseSensitive);

    struct Match
    {
        qint64 from = 0;
        qint64 to = 0;
    };
    // The first match that begins in [from, to), or the last one when backward; none when there
    // is none or when stopped. progress(bytes) is told now and then how many bytes were looked
    // at. Throws Failure when the file cannot be read.
    std::optional<Match> find(const DocumentText &text, qint64 from, qint64 to, bool backward,
                              const std::stop_token &stop = {},
                              const std::function<void(qint64 bytes)> &progress = {}) const;

private:
    struct Found
    {
        qint64 at; // in the piece
        qint64 length;
    };
    // Matches that begin in [begin, end) of piece `index` (which holds bytes beyond end for a
    // match to finish), the first or the last; a long stretch of a piece is looked at by
    // helper threads at once.
    std::optional<Found> findInPiece(const DocumentText &text, qsizetype index, qint64 begin, qint64 end,
                                     bool backward, const std::stop_token &stop, qint64 &looked,
                                     const std::function<void(qint64)> &progress) const;
    // The same on the calling thread, a chunk at a time, reading a text not held into scratch;
    // looked(bytes) after each chunk.
    std::optional<Found> findInStretch(const DocumentText &text, qsizetype index, qint64 begin, qint64 end,
                                       bool backward, const std::stop_token &stop, QByteArray &scratch,
                                       const std::function<void(qint64)> &looked) const;
    // Matches that cross from a piece into the next, at the boundary before piece `index`.
    std::optional<Match> findAcross(const DocumentText &text, qsizetype index, qint64 from, qint64 to,
                                    bool backward) const;
    template <typename Take>
    void forEachMatch(const QString &characters, const QList<qint64> &offsets, Take take) const;

    QString m_needle;
    bool m_caseSensitive;
    // By TextEncoding.
    std::vector<EncodedNeedle> m_encoded;
};
