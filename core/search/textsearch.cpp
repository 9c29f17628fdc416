#include "core/search/textsearch.h"

#include "core/search/casevariants.h"
#include "core/shared/workerthread.h"
#include "core/text/documenttext.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>

namespace {

// The text is looked at this much at a time: a stop or a progress report waits no longer. A
// text read from its file is read so much at a time into the same memory, which stays in the
// processor's cache.
constexpr qint64 ChunkBytes = qint64(1) << 20;
// What a helper looks at in one job: from 4 MB to 32 MB made no difference that showed above
// the noise of a shared machine, and a stop waits for no more than a job.
constexpr qint64 StretchBytes = qint64(8) << 20;

// Threads that look at a long text at once; fewer than two, and the search looks by itself. One
// thread reads 8 GB from the page cache in 0.37 s, the copy into its memory most of it, where
// rg -c -F, which maps the file, takes 0.25 s; three helpers took 0.14 s (and 1 GB held 0.017 s
// where one thread took 0.030 s), two 0.21 s, and a fourth gained nothing steady (0.10 to
// 0.22 s). They are below the window's thread, which keeps answering with every core busy.
int helperCount()
{
    return std::min(QThread::idealThreadCount(), 3);
}

// For each of the needle's characters, those a match may have in its place; none when the
// needle holds half of a surrogate pair, which no text decodes to.
QList<CaseVariants::Variants> charactersOf(const QString &needle, bool caseSensitive)
{
    QList<CaseVariants::Variants> characters;
    characters.reserve(needle.size());
    // A needle of a megabyte has a few dozen different characters, each looked up once.
    QHash<char32_t, CaseVariants::Variants> known;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        const QChar c = needle.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < needle.size() && needle.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, needle.at(++i));
        else if (c.isSurrogate())
            return {};
        if (caseSensitive) {
            characters.append(CaseVariants::Variants{code});
            continue;
        }
        auto found = known.constFind(code);
        if (found == known.constEnd())
            found = known.insert(code, CaseVariants::of(code));
        characters.append(*found);
    }
    return characters;
}

} // namespace

TextSearch::TextSearch(const QString &needle, bool caseSensitive)
    : m_needle(needle)
    , m_caseSensitive(caseSensitive)
{
    const QList<CaseVariants::Variants> characters = charactersOf(needle, caseSensitive);
    m_encoded.reserve(4);
    for (const TextEncoding encoding :
         {TextEncoding::Windows1252, TextEncoding::Utf8, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        Q_ASSERT(qsizetype(m_encoded.size()) == qsizetype(encoding));
        m_encoded.emplace_back(characters, encoding);
    }
}

std::optional<TextSearch::Match> TextSearch::find(const DocumentText &text, qint64 from, qint64 to, bool backward,
                                                  const std::stop_token &stop,
                                                  const std::function<void(qint64)> &progress) const
{
    if (m_needle.isEmpty() || from >= to || m_needle.contains(u'\n') || m_needle.contains(u'\r')
        || m_needle.contains(QChar::ParagraphSeparator))
        return std::nullopt;
    const PieceTable &table = text.table();
    const qsizetype first = table.indexAt(from), last = table.indexAt(std::max(from, to - 1));
    qint64 looked = 0;
    const auto inPiece = [&](qsizetype i) -> std::optional<Match> {
        const qint64 start = table.positionOf(i), length = table.at(i).length;
        const qint64 begin = std::max(from, start) - start, end = std::min(to, start + length) - start;
        const std::optional<Found> found = findInPiece(text, i, begin, end, backward, stop, looked, progress);
        if (!found)
            return std::nullopt;
        return Match{start + found->at, start + found->at + found->length};
    };
    for (qsizetype step = 0; step <= last - first; ++step) {
        const qsizetype i = backward ? last - step : first + step;
        if (stop.stop_requested())
            return std::nullopt;
        std::optional<Match> inner = inPiece(i);
        // One that crosses into the next piece begins in this one too.
        std::optional<Match> across = i + 1 < table.count() ? findAcross(text, i + 1, from, to, backward) : std::nullopt;
        if (inner && across)
            return backward == (across->from > inner->from) ? across : inner;
        if (inner || across)
            return inner ? inner : across;
    }
    return std::nullopt;
}

std::optional<TextSearch::Found> TextSearch::findInPiece(const DocumentText &text, qsizetype index, qint64 begin,
                                                         qint64 end, bool backward, const std::stop_token &stop,
                                                         qint64 &looked,
                                                         const std::function<void(qint64)> &progress) const
{
    const auto tell = [&](qint64 bytes) {
        looked += bytes;
        if (progress)
            progress(looked);
    };
    if (!m_encoded[int(text.encodingOf(index))].isPossible()) {
        tell(end - begin);
        return std::nullopt;
    }
    const qint64 stretches = (end - begin + StretchBytes - 1) / StretchBytes;
    const int helpers = helperCount();
    if (stretches < 2 || helpers < 2) {
        QByteArray scratch;
        return findInStretch(text, index, begin, end, backward, stop, scratch, tell);
    }
    // Stretches in the search's order, each to the next helper, two for each helper in hand at
    // once: a helper that is done with one has the next to go on with while its answer is
    // taken. A match is the first stretch's in order that has one, whatever the helpers after
    // it found; once it is known, what they are doing is left undone.
    struct Helper
    {
        QByteArray scratch; // only its thread's jobs touch it
        WorkerThread thread;
    };
    std::vector<std::unique_ptr<Helper>> pool;
    for (int i = 0; i < helpers; ++i)
        pool.push_back(std::make_unique<Helper>());
    const auto stretchAt = [&](qint64 k) {
        const qint64 start = begin + (backward ? stretches - 1 - k : k) * StretchBytes;
        return std::pair(start, std::min(end, start + StretchBytes));
    };
    std::deque<std::future<std::optional<Found>>> pending;
    qint64 submitted = 0;
    const auto submit = [&] {
        // Plain names: clang 14 captures no structured bindings.
        const std::pair<qint64, qint64> stretch = stretchAt(submitted);
        const qint64 from = stretch.first, to = stretch.second;
        Helper &helper = *pool[size_t(submitted % helpers)];
        pending.push_back(helper.thread.submit([this, &text, index, from, to, backward, stop, &helper] {
            return findInStretch(text, index, from, to, backward, stop, helper.scratch, {});
        }));
        ++submitted;
    };
    while (submitted < std::min<qint64>(stretches, 2 * helpers))
        submit();
    for (qint64 k = 0; k < stretches; ++k) {
        const std::optional<Found> found = pending.front().get();
        pending.pop_front();
        if (stop.stop_requested())
            return std::nullopt;
        const auto [from, to] = stretchAt(k);
        tell(to - from);
        if (found)
            return found;
        if (submitted < stretches)
            submit();
    }
    return std::nullopt;
}

std::optional<TextSearch::Found> TextSearch::findInStretch(const DocumentText &text, qsizetype index, qint64 begin,
                                                           qint64 end, bool backward, const std::stop_token &stop,
                                                           QByteArray &scratch,
                                                           const std::function<void(qint64)> &looked) const
{
    const TextEncoding encoding = text.encodingOf(index);
    const EncodedNeedle &needle = m_encoded[int(encoding)];
    const qint64 length = text.table().at(index).length;
    const int unit = TextEncodings::unitBytes(encoding);
    const qint64 chunks = (end - begin + ChunkBytes - 1) / ChunkBytes;
    for (qint64 k = 0; k < chunks; ++k) {
        if (stop.stop_requested())
            return std::nullopt;
        const qint64 chunkStart = begin + (backward ? chunks - 1 - k : k) * ChunkBytes;
        const qint64 chunkEnd = std::min(end, chunkStart + ChunkBytes);
        // From a whole unit, and on past the chunk for a match that begins in it.
        const qint64 windowStart = chunkStart - chunkStart % unit;
        const qint64 windowEnd = std::min(length, chunkEnd + needle.longest());
        const QByteArrayView window = text.pieceBytes(index, windowStart, windowEnd - windowStart, scratch);
        const std::optional<EncodedNeedle::Found> found =
            needle.find(window, qsizetype(chunkStart - windowStart), qsizetype(chunkEnd - windowStart), backward);
        if (looked)
            looked(chunkEnd - chunkStart);
        if (found)
            return Found{windowStart + found->at, found->length};
    }
    return std::nullopt;
}

// Each match of the needle in decoded characters, as [at, past) by their offsets, in order,
// until `take` answers true. A match in the middle of a surrogate pair is none.
template <typename Take>
void TextSearch::forEachMatch(const QString &characters, const QList<qint64> &offsets, Take take) const
{
    const Qt::CaseSensitivity sensitivity = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype i = characters.indexOf(m_needle, 0, sensitivity); i >= 0;
         i = characters.indexOf(m_needle, i + 1, sensitivity)) {
        const qint64 at = offsets.at(i);
        if (i > 0 && offsets.at(i - 1) == at)
            continue;
        if (take(at, offsets.at(i + m_needle.size())))
            return;
    }
}

std::optional<TextSearch::Match> TextSearch::findAcross(const DocumentText &text, qsizetype index, qint64 from,
                                                        qint64 to, bool backward) const
{
    // Characters around the boundary, enough for the needle on either side.
    const qint64 boundary = text.table().positionOf(index);
    const qint64 reach = qint64(m_needle.size()) * 4 + 8;
    const qint64 windowStart = text.characterStart(std::max<qint64>(0, boundary - reach));
    const qint64 windowEnd = text.characterStart(std::min(text.size(), boundary + reach));
    QList<qint64> offsets;
    const QString characters = text.text(windowStart, windowEnd, &offsets);
    std::optional<Match> found;
    forEachMatch(characters, offsets, [&](qint64 at, qint64 past) {
        if (at >= boundary)
            return true;
        if (past <= boundary || at < from || at >= to)
            return false;
        found = Match{at, past};
        return !backward;
    });
    return found;
}
