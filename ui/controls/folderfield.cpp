/*
 * Keeps the chosen folder as the line edit's own text, whether it was typed, completed, picked in
 * the dialog or dropped; folder() reads it back, with the caption counting as no choice.
 * Completion draws on a file system model that reads folders in the background, so the list is
 * asked for again when a folder under "~" has loaded, and looked at again after each reset to see
 * whether it can close. The dialog is reached through pickFolder, which gets its start from
 * browseStart().
 */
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

// Only the first of several dropped items counts. A URL that is not a local file gives an empty
// path, which dropEvent() leaves to QLineEdit.
QString firstDroppedPath(const QMimeData *mime)
{
    const QList<QUrl> urls = mime->urls();
    return urls.isEmpty() ? QString() : urls.first().toLocalFile();
}

// Completes a path that begins with the home's "~" as the folders under home, and offers them
// with the "~" kept, as a shell does.
class HomeCompleter : public QCompleter
{
public:
    HomeCompleter(QFileSystemModel *folders, QObject *parent)
        : QCompleter(folders, parent)
        , m_folders(folders)
    {
        // Qt's completer asks again as a folder comes in only for the path as typed.
        connect(folders, &QFileSystemModel::directoryLoaded, this, [this](const QString &loaded) {
            // The completer's widget is the field it was set on; without the focus there is no
            // typing to complete, and no list should open.
            const auto *field = qobject_cast<const QLineEdit *>(widget());
            if (!field || !field->hasFocus())
                return;
            // With the home at /home/user, "~/Do" becomes "/home/user/Do", so the list is asked
            // for once "/home/user" has loaded. A path without "~" is unchanged by expandHome()
            // and is left to Qt's own completer.
            const QString typed = FolderField::expandHome(field->text());
            if (typed != field->text() && typed.startsWith(loaded))
                complete();
        });
    }

    // A path typed as it goes is read a folder at a time, as the list shows each; "~" jumps
    // to the home's folders at once, so they are asked for here.
    QStringList splitPath(const QString &path) const override
    {
        const QString expanded = FolderField::expandHome(path);
        if (expanded != path) {
            // Everything up to the last slash is the folder to read: "/home/user/" for "~/Do".
            // canFetchMore() keeps a folder already read from being asked for again.
            const QModelIndex folder = m_folders->index(expanded.left(expanded.lastIndexOf(u'/') + 1));
            if (m_folders->canFetchMore(folder))
                m_folders->fetchMore(folder);
        }
        return QCompleter::splitPath(expanded);
    }

    // Puts the "~" back only while the field's text begins with it, so that a chosen entry
    // continues what was typed.
    QString pathFromIndex(const QModelIndex &index) const override
    {
        const QString path = QCompleter::pathFromIndex(index);
        const auto *field = qobject_cast<const QLineEdit *>(widget());
        if (!field || FolderField::expandHome(field->text()) == field->text())
            return path;
        const QString home = QDir::homePath();
        if (path == home)
            return QStringLiteral("~");
        // The slash is part of the test, so that /home/user2 does not become "~2"; /home/user/out
        // becomes "~/out".
        if (path.startsWith(home + u'/'))
            return u'~' + path.mid(home.size());
        return path;
    }

private:
    QFileSystemModel *m_folders;
};

} // namespace

QString FolderField::expandHome(const QString &path)
{
    if (path == u'~')
        return QDir::homePath();
    // mid(1) drops only the "~" and keeps the slash that joins the rest to the home.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

FolderField::FolderField(QWidget *parent)
    : QLineEdit(parent)
    , m_browse(new QToolButton(this))
{
    // The caption is real text, not QLineEdit's placeholder text, so the code has to compare
    // against it wherever it matters.
    setText(Placeholder);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setIcon(QIcon(QStringLiteral(":/pictures/open-folder.svg")));
    // A child without a cursor of its own would show the line edit's text cursor.
    m_browse->setCursor(Qt::ArrowCursor);
    // A click on the button leaves the focus where it was.
    m_browse->setFocusPolicy(Qt::NoFocus);
    m_browse->setToolTip(tr("Browse for a folder (Alt+Down)"));
    m_browse->setAccessibleName(tr("Browse for a folder"));
    // Keeps long paths from running under the button, which resizeEvent() places over the same
    // width.
    setTextMargins(0, 0, BrowseButtonWidth, 0);
    connect(m_browse, &QToolButton::clicked, this, &FolderField::browse);

    auto *folders = new QFileSystemModel(this);
    // Directories only: files are never offered.
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders->setRootPath(QString());
    auto *completer = new HomeCompleter(folders, this);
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
    return text() == Placeholder ? QString() : expandHome(text());
}

// A list of one folder, the one typed in full, has nothing left to offer.
void FolderField::closeCompletedList()
{
    const QCompleter *folders = completer();
    const auto *candidates = qobject_cast<const QAbstractProxyModel *>(folders->completionModel());
    if (!folders->popup()->isVisible() || !candidates || folders->completionCount() != 1)
        return;
    // pathFromIndex() wants an index of the folder model, hence the mapping from the proxy. It
    // gives the "~" form when that was typed, so "~/out" matches as typed. If "output" is there
    // too, two folders are offered and the list stays open.
    if (folders->pathFromIndex(candidates->mapToSource(candidates->index(0, 0))) == text())
        folders->popup()->hide();
}

QString FolderField::browseStart() const
{
    // A path that does not exist, or names a file, is passed over like an empty one.
    for (const QString &start : {folder(), m_startFolder, m_lastFolder}) {
        if (!start.isEmpty() && QFileInfo(start).isDir())
            return start;
    }
    return QDir::homePath();
}

void FolderField::browse()
{
    const QString picked = pickFolder(this, browseStart());
    // Before the test for a cancelled dialog, so the field has the focus again either way.
    setFocus();
    if (picked.isEmpty())
        return;
    setText(picked);
    // The next browse starts here even if the text has been emptied meanwhile.
    m_startFolder = picked;
}

void FolderField::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // A path already in the field survives the click.
    if (text() == Placeholder)
        clear();
}

void FolderField::keyPressEvent(QKeyEvent *event)
{
    // Alt must be the only modifier: Ctrl+Alt+Down goes on to QLineEdit.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        browse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FolderField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // No layout places the button: in a field 200 wide it starts at 170 and ends at the right
    // edge.
    m_browse->setGeometry(width() - BrowseButtonWidth, 0, BrowseButtonWidth, height());
}

void FolderField::dragEnterEvent(QDragEnterEvent *event)
{
    // Whether a URL names a local path is decided only at the drop.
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
    // A file stands for the folder it lies in: /docs/novel.txt gives /docs.
    QString folder = QFileInfo(dropped).isFile() ? QFileInfo(dropped).path() : dropped;
    // A dropped folder's path may end in a slash, which is cut; the root "/" must keep its only
    // character.
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    setText(folder);
}
