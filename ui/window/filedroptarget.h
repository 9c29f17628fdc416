#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

// Takes file drops for a window and every control in it but those it is told to leave alone,
// the text view included, so that a file dropped anywhere is loaded rather than pasted.
class FileDropTarget : public QObject
{
    Q_OBJECT

public:
    explicit FileDropTarget(QObject *parent = nullptr);

    // Covers the widget and everything inside it but the excluded ones and their children.
    void cover(QWidget *root, const QList<QWidget *> &excluded);
    void setEnabled(bool enabled) { m_enabled = enabled; }

signals:
    // The dropped paths in the order the system gave them.
    void dropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_enabled = true;
};
