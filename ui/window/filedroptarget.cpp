/*
 * Watches a tree of widgets as one event filter and turns a drop of local files into a single
 * signal. cover() walks the tree and installs the filter; eventFilter() then sees drags and drops
 * before the widgets do, and m_enabled decides whether files are taken or refused.
 */
#include "ui/window/filedroptarget.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

QStringList localPaths(const QMimeData *mime)
{
    QStringList paths;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

FileDropTarget::FileDropTarget(QObject *parent)
    : QObject(parent)
{
}

void FileDropTarget::cover(QWidget *root, const QList<QWidget *> &excluded)
{
    if (excluded.contains(root))
        return;
    root->setAcceptDrops(true);
    root->installEventFilter(this);
    // Scroll areas take drops on their viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(root)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
    // An excluded widget has returned above, so its children are not reached through it. A widget
    // added after this walk stays uncovered until cover() runs on it.
    for (QWidget *child : root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        cover(child, excluded);
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event derives from the drag-move one, so one cast serves both.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Plain text and web links go on to the widget's own handling.
        if (localPaths(drag->mimeData()).isEmpty())
            break;
        // Refused outright while the text must not change, and never handed on as text.
        if (m_enabled)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localPaths(drop->mimeData());
        if (paths.isEmpty())
            break;
        if (m_enabled) {
            drop->acceptProposedAction();
            emit dropped(paths);
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
