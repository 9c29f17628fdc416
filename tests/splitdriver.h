#pragma once

#include "core/splitrun.h"
#include "core/splitsettings.h"
#include "core/heldtext.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// A text as a loaded file gives it to a run: the file's bytes decoded, handed out in short
// pieces cut between characters as a text view cuts a long line, so that every run reads
// its text across pieces.
class FakeText : public HeldText
{
public:
    explicit FakeText(const QByteArray &fileBytes = {});

    qint64 lineCount() const override;
    TextPieces all() const override;
    TextPieces lines(qint64 first, qint64 last) const override;
    // As a text view has it: what the decoder told.
    std::optional<PartFile::Encoding> knownPartEncoding() const override { return m_partEncoding; }

private:
    QByteArray m_text;
    std::optional<PartFile::Encoding> m_partEncoding;
    QList<qsizetype> m_lineStarts;
};

// What a split did: its refusal, or the end of its run told as the window tells it.
struct SplitOutcome
{
    std::optional<SplitRun::Refusal> refusal;
    // "Lintrel -Done-: ...", "Lintrel: Stopped by user!" or "Lintrel: <failure>".
    QStringList boxes;
    QStringList percents; // "%33"..., as each part began
    int partCount = 0;
};

// Does what START does with the settings and the file's bytes, without a window: refuses,
// or runs to the end in the event loop. onPartStarted(run, number) is called as each part
// begins, as the window's handlers would be.
SplitOutcome splitFile(const SplitSettings &settings, const QByteArray &fileBytes,
                       const std::function<void(SplitRun &, int number)> &onPartStarted = {});
