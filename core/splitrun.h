#pragma once

#include "core/partnames.h"

class SplitWindow;

// What START does: checks the window's inputs, then cuts the view's lines into the chosen
// number of parts of consecutive lines and writes each into the output folder, letting the
// window's events through once per part so that STOP can end the run between two parts.
class SplitRun
{
public:
    explicit SplitRun(SplitWindow &window) : m_window(window) { }

    // A part that cannot be written returns the window to idle, empties the part buffer and
    // throws Failure; the parts written before it stay.
    void run();

private:
    struct PartNaming
    {
        QString folder;
        NamingScheme scheme;
        QString source;
        QString path(int number) const { return PartPath(folder, scheme, number, source); }
    };

    bool inputsAccepted();
    int partCount();
    static bool wouldOverwriteSource(const PartNaming &naming, int parts);
    void returnToIdle();

    SplitWindow &m_window;
};
