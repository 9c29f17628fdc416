/*
 * Turns failure and refusal values into the sentences shown to the user. A file failure is worded
 * in two steps: its kind picks the sentence and, for the open, read, create and write kinds,
 * causeOf() supplies the reason that ends it. No state is kept between calls.
 */
#include "ui/window/messages.h"

namespace {

QString causeOf(const FileFailure &failure)
{
    // Without a default label, a compiler that checks switches over enums can point out a cause
    // added without words.
    switch (failure.cause) {
    case FileFailure::Cause::System:
        return failure.systemReason;
    case FileFailure::Cause::NotARegularFile:
        return QStringLiteral("Not a regular file");
    case FileFailure::Cause::OutOfMemory:
        return QStringLiteral("Out of memory");
    }
    return {};
}

} // namespace

QString Messages::failure(const FileFailure &failure)
{
    using Kind = FileFailure::Kind;
    switch (failure.kind) {
    case Kind::CannotOpen:
        // The two-argument arg() fills both places in one pass, so a path such as "a%2.txt" keeps
        // its own %2 instead of having the reason put there.
        return QStringLiteral("Cannot open file \"%1\". %2").arg(failure.path, causeOf(failure));
    case Kind::CannotRead:
        return QStringLiteral("Cannot read file \"%1\". %2").arg(failure.path, causeOf(failure));
    case Kind::CannotCreate:
        return QStringLiteral("Cannot create file \"%1\". %2").arg(failure.path, causeOf(failure));
    case Kind::CannotWrite:
        return QStringLiteral("Cannot write file \"%1\". %2").arg(failure.path, causeOf(failure));
    case Kind::ChangedWhileRead:
        return QStringLiteral("The file \"%1\" changed while it was read.").arg(failure.path);
    case Kind::ChangedOnDisk:
        return QStringLiteral("The file \"%1\" changed on disk since it was opened.").arg(failure.path);
    case Kind::ChangedWhileSplit:
        return QStringLiteral("The file \"%1\" changed while it was split.").arg(failure.path);
    case Kind::OutOfMemory:
        return QStringLiteral("Out of memory");
    }
    return {};
}

QString Messages::refusal(SplitRun::Refusal refusal)
{
    using Refusal = SplitRun::Refusal;
    switch (refusal) {
    case Refusal::NoSourceFile:
        return QStringLiteral("File is not selected.");
    case Refusal::NoText:
        return QStringLiteral("No text to splitt.");
    case Refusal::NoFolder:
        return QStringLiteral("Output folder is not selected.");
    case Refusal::FolderMissing:
        return QStringLiteral("Selected folder does not exists.");
    case Refusal::TooFewParts:
        return QStringLiteral("Number of chunks must be at least 1.");
    case Refusal::OverwritesSource:
        return QStringLiteral("A part would overwrite the source file.");
    // Callers must sort this value out first and word it through failure(), which has the path;
    // here it runs into Q_UNREACHABLE.
    case Refusal::FileChanged:
        break;
    }
    Q_UNREACHABLE();
    return {};
}
