#include "ui/pane/partmarkband.h"

#include "ui/editor/documentview.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

constexpr int Padding = 4;

QString lineCountText(qint64 lines)
{
    return lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lines);
}

} // namespace

PartMarkBand::PartMarkBand(DocumentView *view)
    : QWidget(view)
    , m_view(view)
{
    setObjectName(QStringLiteral("partMarkBand"));
    setAccessibleName(tr("Part starts"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    view->installEventFilter(this);
    connect(view, &DocumentView::rowsPainted, this, qOverload<>(&QWidget::update));
    hide();
}

void PartMarkBand::setMarks(const std::optional<SplitPlan> &marks)
{
    m_marks = marks;
    if (!m_marks) {
        hide();
        m_view->reserveLeftBand(0);
        return;
    }
    const int width = neededWidth();
    if (isHidden() || width != this->width()) {
        m_view->reserveLeftBand(width);
        resize(width, height());
        place();
        show();
    }
    update();
}

// As wide as the widest name and count the band may show, so that it keeps its width while the
// text scrolls; a third of the view at most, the rest of a label elided.
int PartMarkBand::neededWidth() const
{
    // Measured to the fraction: a label a fraction of a pixel wider than its room is elided.
    const QFontMetricsF metrics(font());
    const PartPlan &plan = m_marks->plan;
    qreal widest = 0;
    // The names differ in their numbers alone: the first and last parts' have the fewest and
    // the most digits.
    for (int part : {0, plan.partCount() - 1}) {
        widest = std::max(widest, metrics.horizontalAdvance(m_marks->nameOf(part)));
        widest = std::max(widest, metrics.horizontalAdvance(lineCountText(plan.lineCountOf(part))));
    }
    return std::min(int(std::ceil(widest)) + 2 * Padding + 1, std::max(m_view->width() / 3, 2 * Padding));
}

void PartMarkBand::place()
{
    const QRect area = m_view->contentsRect();
    setGeometry(area.left(), area.top(), width(), m_view->viewport()->height());
}

std::vector<PartMarkBand::Label> PartMarkBand::labels() const
{
    std::vector<Label> labels;
    if (!m_marks)
        return labels;
    const PartPlan &plan = m_marks->plan;
    const std::vector<DocumentView::ShownRow> rows = m_view->shownRows();
    int named = -1; // the part named on the row above, if any
    for (size_t i = 0; i < rows.size(); ++i) {
        const DocumentView::ShownRow &row = rows[i];
        if (row.line >= plan.lineCount())
            break;
        const QRect rect(0, int(row.rect.top()), width(), int(std::ceil(row.rect.height())));
        const int part = plan.partOf(row.line);
        const std::optional<int> begins = row.beginsLine ? plan.partBeginningAt(row.line) : std::nullopt;
        if (begins) {
            labels.push_back({int(i), Label::Kind::PartBegins, *begins, m_marks->nameOf(*begins), rect});
            named = *begins;
        } else if (i == 0) {
            labels.push_back({0, Label::Kind::PartGoesOn, part, m_marks->nameOf(part), rect});
            named = part;
        } else if (named == part) {
            labels.push_back({int(i), Label::Kind::LineCount, part, lineCountText(plan.lineCountOf(part)), rect});
            named = -1;
        } else {
            named = -1;
        }
    }
    return labels;
}

QString PartMarkBand::describe(int part) const
{
    const PartPlan &plan = m_marks->plan;
    return tr("%1: lines %2 to %3 (%4)")
        .arg(m_marks->nameOf(part))
        .arg(plan.firstLine(part) + 1)
        .arg(plan.lastLine(part) + 1)
        .arg(lineCountText(plan.lineCountOf(part)));
}

bool PartMarkBand::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_marks) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (const Label &label : labels()) {
            if (label.rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), describe(label.part), this, label.rect);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

bool PartMarkBand::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize && m_marks) {
        // A third of the view at most, as it is now.
        const int width = neededWidth();
        if (width != this->width()) {
            m_view->reserveLeftBand(width);
            resize(width, height());
        }
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void PartMarkBand::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const QPalette &colours = palette();
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawLine(width() - 1, 0, width() - 1, height());
    for (const Label &label : labels()) {
        const QRect text = label.rect.adjusted(Padding, 0, -Padding - 1, 0);
        if (label.kind == Label::Kind::PartBegins) {
            // The rule runs along the top of the part's first line, up to the text.
            painter.fillRect(QRect(0, label.rect.top(), width(), 1), colours.color(QPalette::Highlight));
            painter.setPen(colours.color(QPalette::WindowText));
        } else {
            // Dimmer than a name in either state, the disabled one of a run included.
            QColor dim = colours.color(QPalette::WindowText);
            dim.setAlphaF(0.6f);
            painter.setPen(dim);
        }
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(label.text, Qt::ElideMiddle, text.width()));
    }
}
