#pragma once

#include <QLineEdit>

#include <functional>

class QToolButton;

// The output folder field: free text, a browse button inside its right end (Alt+Down does
// the same), completion of existing folders, and drops that name a folder.
class FolderField : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int BrowseButtonWidth = 30;
    // The field's text until a folder is chosen; a click in the field empties it.
    static inline const QString Placeholder = QStringLiteral("Select Output Folder");

    explicit FolderField(QWidget *parent = nullptr);

    QString startFolder() const { return m_startFolder; }
    void setStartFolder(const QString &folder) { m_startFolder = folder; }

    // The folder the browse dialog opens at: the text, else the starting folder, else the
    // root; the root too when that is no folder.
    QString browseStart() const;
    void browse();

    // Asks for a folder starting at the given one; empty when cancelled. Tests replace it.
    std::function<QString(QWidget *parent, const QString &start)> pickFolder;

signals:
    // A click in the text area; a click on the browse button is not one.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QToolButton *m_browse;
    QString m_startFolder;
};
