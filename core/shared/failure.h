#pragma once

#include <QString>

#include <exception>
#include <utility>

// What went wrong with a file, as a value: the core tells it, the window puts it in its words.
struct FileFailure
{
    enum class Kind {
        CannotOpen,
        CannotRead,
        CannotCreate,
        CannotWrite,
        ChangedWhileRead,  // while a load or a view read it
        ChangedOnDisk,     // since it was opened, seen by a look at the file
        ChangedWhileSplit, // while a run read it
        OutOfMemory,       // no file to name
    };
    // Why a file could not be opened, read, created or written.
    enum class Cause {
        System,          // the system's own words say why
        NotARegularFile, // a pipe, a device, a socket
        OutOfMemory,
    };

    Kind kind = Kind::CannotOpen;
    QString path;
    Cause cause = Cause::System;
    QString systemReason; // the system's words, for Cause::System

    bool operator==(const FileFailure &) const = default;
};

// A failure a handler does not expect (a file that cannot be opened, created or written),
// thrown: it travels to the handler boundary, which tells it in the application's error report.
class Failure : public std::exception
{
public:
    explicit Failure(FileFailure failure) : m_failure(std::move(failure)) { }

    const FileFailure &failure() const { return m_failure; }
    // Not for the user: the window words failure().
    const char *what() const noexcept override { return "a file could not be read or written"; }

private:
    FileFailure m_failure;
};
