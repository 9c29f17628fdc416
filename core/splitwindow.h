#pragma once

#include "core/partnames.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>

class PartBuffer;

enum class ControlSet {
    Running, // STOP enabled; everything that changes the text, folder or options disabled
    Idle,    // the other way round
};

// All a split run needs of the main window. The window implements it on its controls; tests
// and benchmarks implement it on plain data.
class SplitWindow
{
public:
    virtual ~SplitWindow() = default;

    virtual QString sourcePath() const = 0;
    virtual int lineCount() const = 0;
    // The whole text of the view, UTF-8 with CR LF breaks, valid until the view changes.
    virtual QByteArrayView text() = 0;
    // Lines first to last of the view, contiguous and with the breaks between and after them
    // (the text's last line may have none); valid until the view changes.
    virtual QByteArrayView lines(int first, int last) = 0;
    virtual QString folderText() const = 0;
    virtual double partCount() const = 0;
    virtual NamingScheme namingScheme() const = 0;

    virtual PartBuffer &partBuffer() = 0;
    virtual bool stopRequested() const = 0;
    virtual void setStopRequested(bool stop) = 0;

    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void setPercentText(const QString &text) = 0;
    virtual void setActivityText(const QString &text) = 0;
    virtual void applyControlSet(ControlSet set) = 0;

    virtual void processEvents() = 0;
    virtual void wait(std::chrono::milliseconds duration) = 0;

    virtual void errorBox(const QString &message) = 0;
    virtual void informationBox(const QString &message) = 0;
    virtual void doneBox() = 0;
};
