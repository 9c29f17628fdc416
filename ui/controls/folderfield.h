#pragma once

#include <QLineEdit>

#include <functional>

class QToolButton;

// The output folder field: free text, a browse button inside its right end (Alt+Down does
// the same), completion of existing folders, and drops that name a folder. A path that
// begins with "~" or "~/" is taken from the user's home, as a shell takes it, in what is
// typed, completed and read. Until a folder
// is chosen it shows a placeholder caption, which a click in the text empties for typing.
// The completion list closes once the one folder it offers is the one typed, and a click
// outside it goes where it was aimed.
class FolderField : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int BrowseButtonWidth = 30;

    explicit FolderField(QWidget *parent = nullptr);

    // The folder chosen, typed, picked or dropped, "~" taken for the home; empty while the
    // placeholder shows, even where a folder of the placeholder's name exists.
    QString folder() const;
    // The path with a leading "~" or "~/" made the home's; any other path as it is ("~name"
    // is a name).
    static QString expandHome(const QString &path);

    QString startFolder() const { return m_startFolder; }
    void setStartFolder(const QString &folder) { m_startFolder = folder; }

    // The output folder used last time, which the browse dialog falls back on.
    QString lastFolder() const { return m_lastFolder; }
    void setLastFolder(const QString &folder) { m_lastFolder = folder; }

    // The folder the browse dialog opens at: the first of the folder typed, the starting
    // folder and the last folder that is a folder, else the home.
    QString browseStart() const;
    void browse();

    // Asks for a folder starting at the given one; empty when cancelled. Tests replace it.
    std::function<QString(QWidget *parent, const QString &start)> pickFolder;

protected:
    // The browse button takes its own clicks: a cancelled browse leaves the placeholder.
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void closeCompletedList();

    static inline const QString Placeholder = QStringLiteral("Select Output Folder");

    QToolButton *m_browse;
    QString m_startFolder;
    QString m_lastFolder;
};
