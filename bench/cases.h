#pragma once

#include <QStringList>

// Each case runs in a process of its own, so that its memory figures are its own, and
// prints its figures as "name=value" pairs on one line.
namespace Cases {

int run(const QStringList &arguments);

} // namespace Cases
