#pragma once

#include <QStringList>

#include <functional>

class QWidget;

// Drops files on a widget as a file manager does: the drag enters, then the drop arrives;
// whatever happens between the two happens in betweenEnterAndDrop. Returns whether the
// widget took the drag.
bool dropOn(QWidget *target, const QStringList &paths, const std::function<void()> &betweenEnterAndDrop = {});
bool dropOn(QWidget *target, const QString &path, const std::function<void()> &betweenEnterAndDrop = {});
