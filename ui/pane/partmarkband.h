#pragma once

#include "core/split/splitplan.h"

#include <QWidget>

#include <optional>
#include <vector>

class DocumentView;

// A band left of a view's text that marks each line where a run's part will begin with the
// name of the file the part will be written to, over a rule, and tells under a name how many
// lines its part holds; its top row, inside a part, says which part that is. It never covers
// the text: the view keeps room for it. Hidden with no marks. What it shows is arithmetic on
// the line numbers of the rows on screen, whatever the text's size.
class PartMarkBand : public QWidget
{
    Q_OBJECT

public:
    explicit PartMarkBand(DocumentView *view);

    void setMarks(const std::optional<SplitPlan> &marks);
    const std::optional<SplitPlan> &marks() const { return m_marks; }

    // What the band says beside a row on screen.
    struct Label
    {
        enum class Kind { PartBegins, PartGoesOn, LineCount };
        int row = 0; // from the top row on screen
        Kind kind = Kind::PartBegins;
        int part = 0;
        QString text;
        QRect rect;
    };
    std::vector<Label> labels() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int neededWidth() const;
    void place();
    QString describe(int part) const;

    DocumentView *m_view;
    std::optional<SplitPlan> m_marks;
};
