#pragma once

#include "core/split/splitrun.h"
#include "core/split/splitsettings.h"
#include "core/split/splittext.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// How a text's file is kept for a run: its bytes held in memory or read from the file when
// needed, and whole (one piece) or in pieces (every few characters typed over by themselves,
// so that a run reads across many pieces of the file's and of typed text).
enum class Keeping { Held, HeldInPieces, FromFile, FromFileInPieces };
inline constexpr Keeping EveryKeeping[] = {Keeping::Held, Keeping::HeldInPieces, Keeping::FromFile,
                                           Keeping::FromFileInPieces};
const char *nameOf(Keeping keeping);

// The text of a file with these bytes as a run gets it from the window: a snapshot of its
// document. The file lives in a folder of its own for as long as the text does.
std::unique_ptr<SplitText> documentText(const QByteArray &fileBytes, Keeping keeping = Keeping::Held);

// What a split did: its refusal, or the end of its run told as the window tells it.
struct SplitOutcome
{
    std::optional<SplitRun::Refusal> refusal;
    // "Lintrel -Done-: ...", "Lintrel: Stopped by user!" or "Lintrel: failed", for the failure.
    QStringList boxes;
    std::optional<FileFailure> failure;
    QStringList percents; // "%33"..., as each part began
    int partCount = 0;
};

// Does what START does with the settings and the file's bytes, without a window: refuses,
// or runs to the end in the event loop. onPartStarted(run, number) is called as each part
// begins, as the window's handlers would be.
SplitOutcome splitFile(const SplitSettings &settings, const QByteArray &fileBytes,
                       const std::function<void(SplitRun &, int number)> &onPartStarted = {},
                       Keeping keeping = Keeping::Held);
