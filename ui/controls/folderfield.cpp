#include "ui/controls/folderfield.h"

#include "ui/controls/popupclickrelay.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

namespace {

const QString Root = QStringLiteral("/");

QString firstDroppedPath(const QMimeData *mime)
{
    const QList<QUrl> urls = mime->urls();
    return urls.isEmpty() ? QString() : urls.first().toLocalFile();
}

} // namespace

FolderField::FolderField(QWidget *parent)
    : QLineEdit(parent)
    , m_browse(new QToolButton(this))
{
    setText(Placeholder);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setIcon(QIcon(QStringLiteral(":/pictures/open-folder.svg")));
    m_browse->setCursor(Qt::ArrowCursor);
    m_browse->setFocusPolicy(Qt::NoFocus);
    m_browse->setToolTip(tr("Browse for a folder (Alt+Down)"));
    m_browse->setAccessibleName(tr("Browse for a folder"));
    setTextMargins(0, 0, BrowseButtonWidth, 0);
    connect(m_browse, &QToolButton::clicked, this, &FolderField::browse);

    auto *folders = new QFileSystemModel(this);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders->setRootPath(QString());
    auto *completer = new QCompleter(folders, this);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    setCompleter(completer);
    new PopupClickRelay(completer->popup());
    // After the list is filled: the folders are read in the background, and may come after
    // the last key.
    connect(completer->completionModel(), &QAbstractItemModel::modelReset, this,
            &FolderField::closeCompletedList, Qt::QueuedConnection);

    pickFolder = [](QWidget *dialogParent, const QString &start) {
        return QFileDialog::getExistingDirectory(dialogParent, QString(), start);
    };
}

QString FolderField::folder() const
{
    return text() == Placeholder ? QString() : text();
}

// A list of one folder, the one typed in full, has nothing left to offer.
void FolderField::closeCompletedList()
{
    const QCompleter *folders = completer();
    const auto *candidates = qobject_cast<const QAbstractProxyModel *>(folders->completionModel());
    if (!folders->popup()->isVisible() || !candidates || folders->completionCount() != 1)
        return;
    if (folders->pathFromIndex(candidates->mapToSource(candidates->index(0, 0))) == text())
        folders->popup()->hide();
}

QString FolderField::browseStart() const
{
    QString start = text();
    if (start.isEmpty())
        start = m_startFolder.isEmpty() ? Root : m_startFolder;
    return QFileInfo(start).isDir() ? start : Root;
}

void FolderField::browse()
{
    const QString picked = pickFolder(this, browseStart());
    setFocus();
    if (picked.isEmpty())
        return;
    setText(picked);
    m_startFolder = picked;
}

void FolderField::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (text() == Placeholder)
        clear();
}

void FolderField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        browse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FolderField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    m_browse->setGeometry(width() - BrowseButtonWidth, 0, BrowseButtonWidth, height());
}

void FolderField::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return QLineEdit::dragEnterEvent(event);
    event->acceptProposedAction();
}

void FolderField::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return QLineEdit::dragMoveEvent(event);
    event->acceptProposedAction();
}

void FolderField::dropEvent(QDropEvent *event)
{
    const QString dropped = firstDroppedPath(event->mimeData());
    if (dropped.isEmpty())
        return QLineEdit::dropEvent(event);
    event->acceptProposedAction();
    QString folder = QFileInfo(dropped).isFile() ? QFileInfo(dropped).path() : dropped;
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    setText(folder);
}
