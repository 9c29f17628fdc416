#pragma once

#include <QString>

#include <stdexcept>

// A failure a handler does not expect (a file that cannot be opened, created or written).
// It travels as an exception to the handler boundary, which shows its message in the
// application's error report.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }

    QString message() const { return QString::fromUtf8(what()); }
};
