/*
 * Runs a split without a window and gathers what it reported. The bytes are decoded once into a
 * FakeText, which keeps the UTF-8 text with its line starts and hands out ranges in short pieces.
 * splitFile asks for a refusal first; otherwise it gives the text to a SplitRun and waits in an
 * event loop until one of the three closing signals ends it.
 */
#include "splitdriver.h"

#include "core/textdecoder.h"
#include "core/textsink.h"

#include <QEventLoop>

namespace {

class DecodedText : public TextSink
{
public:
    void reserve(qsizetype bytes) override { text.reserve(bytes); }
    void append(QByteArrayView utf8) override { text.append(utf8); }
    void notePartEncoding(PartFile::Encoding encoding) override { partEncoding = encoding; }

    QByteArray text;
    std::optional<PartFile::Encoding> partEncoding;
};

DecodedText decoded(const QByteArray &fileBytes)
{
    DecodedText sink;
    TextDecoder::decode(fileBytes, sink);
    return sink;
}

} // namespace

FakeText::FakeText(const QByteArray &fileBytes)
{
    DecodedText text = decoded(fileBytes);
    m_text = std::move(text.text);
    m_partEncoding = text.partEncoding;
    m_lineStarts = {0};
    // Each entry is the offset after a line feed: "a\nbc\nd" gives 0, 2 and 5. A text that ends
    // with a break gets a last entry equal to its size.
    for (qsizetype i = m_text.indexOf('\n'); i >= 0; i = m_text.indexOf('\n', i + 1))
        m_lineStarts << i + 1;
}

qint64 FakeText::lineCount() const
{
    return TextDecoder::lineCountOf(m_text);
}

namespace {

// Never before the second byte of a character or of a CR LF.
TextPieces inPieces(QByteArrayView bytes)
{
    constexpr qsizetype PieceBytes = 13;
    TextPieces pieces;
    while (!bytes.isEmpty()) {
        qsizetype cut = std::min(PieceBytes, bytes.size());
        // Moves the cut forward past UTF-8 continuation bytes (10xxxxxx) and a line feed, so a
        // piece may exceed 13 bytes: a two-byte character at offsets 12 and 13 moves the cut to
        // 14.
        while (cut < bytes.size() && (bytes[cut] == '\n' || (bytes[cut] & 0xC0) == 0x80))
            ++cut;
        pieces << bytes.first(cut);
        bytes = bytes.sliced(cut);
    }
    return pieces;
}

} // namespace

TextPieces FakeText::all() const
{
    return inPieces(m_text);
}

TextPieces FakeText::lines(qint64 first, qint64 last) const
{
    // Both line numbers count from 0 and last is included. With starts 0, 2 and 5, lines(1, 1)
    // covers bytes 2 to 4, its break included; the last line has no next start and ends with the
    // text.
    const qsizetype end = last + 1 < m_lineStarts.size() ? m_lineStarts.at(last + 1) : m_text.size();
    return inPieces(QByteArrayView(m_text).sliced(m_lineStarts.at(first), end - m_lineStarts.at(first)));
}

SplitOutcome splitFile(const SplitSettings &settings, const QByteArray &fileBytes,
                       const std::function<void(SplitRun &, int number)> &onPartStarted)
{
    SplitOutcome outcome;
    auto text = std::make_unique<FakeText>(fileBytes);
    outcome.refusal = SplitRun::refusal(settings, text->lineCount());
    if (outcome.refusal)
        return outcome;
    SplitRun run(settings, std::move(text));
    outcome.partCount = run.partCount();
    QEventLoop loop;
    // The loop is the context of each connection and is destroyed before the run, so no handler is
    // called once the loop is gone.
    QObject::connect(&run, &SplitRun::partStarted, &loop, [&](int number, int percent) {
        outcome.percents << '%' + QString::number(percent);
        if (onPartStarted)
            onPartStarted(run, number);
    });
    QObject::connect(&run, &SplitRun::finished, &loop, [&] {
        outcome.boxes << "Lintrel -Done-: File is splitted successfully!";
        loop.quit();
    });
    QObject::connect(&run, &SplitRun::stopped, &loop, [&] {
        outcome.boxes << "Lintrel: Stopped by user!";
        loop.quit();
    });
    QObject::connect(&run, &SplitRun::failed, &loop, [&](const QString &message) {
        outcome.boxes << "Lintrel: " + message;
        loop.quit();
    });
    run.start();
    loop.exec();
    return outcome;
}
