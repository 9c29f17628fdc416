/*
 * Sends a widget the two events of a file drop directly, without a real drag.
 */
#include "testdrops.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

bool dropOn(QWidget *target, const QStringList &paths, const std::function<void()> &betweenEnterAndDrop)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    // One object serves both events and lives until the second is handled; sendEvent returns only
    // after delivery.
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (betweenEnterAndDrop)
        betweenEnterAndDrop();
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Tells of the entering alone: the drop is sent whatever the answer was.
    return enter.isAccepted();
}

bool dropOn(QWidget *target, const QString &path, const std::function<void()> &betweenEnterAndDrop)
{
    return dropOn(target, QStringList{path}, betweenEnterAndDrop);
}
