#include "ui/pane/textview.h"

#include "core/search/searchrun.h"
#include "core/text/document.h"
#include "core/text/documenttext.h"
#include "ui/controls/messagebox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/findbar.h"
#include "ui/pane/partmarkband.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TextView::TextView(QWidget *parent)
    : QWidget(parent)
    , m_notice(new QWidget(this))
    , m_noticeText(new QLabel(m_notice))
    , m_reloadButton(new QPushButton(QStringLiteral("&Reload"), m_notice))
    , m_view(new DocumentView(this))
    , m_findBar(new FindBar(this))
    , m_partMarkBand(new PartMarkBand(m_view))
{
    createNotice();
    m_view->setObjectName(QStringLiteral("documentView"));
    // Both bars always, as the window was designed: the text's width and length show at once.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_notice);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_findBar);
    setFocusProxy(m_view);

    m_searchProgress.setInterval(100);
    connect(&m_searchProgress, &QTimer::timeout, this, &TextView::showSearchProgress);
    connect(m_findBar, &FindBar::findRequested, this, &TextView::findNext);
    connect(m_findBar, &FindBar::stopRequested, this, &TextView::stopSearch);
    connect(m_findBar, &FindBar::closed, this, [this] {
        stopSearch();
        m_view->setFocus();
    });
    connect(m_view, &DocumentView::copyRefused, this, &TextView::showCopyRefused);
}

TextView::~TextView() = default;

void TextView::createNotice()
{
    m_notice->setObjectName(QStringLiteral("textNotice"));
    m_notice->setAccessibleName(QStringLiteral("Notice"));
    // As a tool tip is drawn: a note about the text, not a part of it.
    m_notice->setAutoFillBackground(true);
    m_notice->setBackgroundRole(QPalette::ToolTipBase);
    m_notice->setForegroundRole(QPalette::ToolTipText);
    m_noticeText->setObjectName(QStringLiteral("textNoticeText"));
    m_noticeText->setAccessibleName(QStringLiteral("Notice"));
    m_noticeText->setWordWrap(true);
    m_noticeText->setForegroundRole(QPalette::ToolTipText);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setAccessibleName(QStringLiteral("Reload"));
    m_reloadButton->setToolTip(QStringLiteral("Open the file again as it is now"));
    auto *layout = new QHBoxLayout(m_notice);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_noticeText, 1);
    layout->addWidget(m_reloadButton, 0, Qt::AlignVCenter);
    m_notice->hide();
    connect(m_reloadButton, &QPushButton::clicked, this, &TextView::reloadRequested);
}

void TextView::setDocument(Document *document)
{
    stopSearch();
    disconnect(m_documentChanged);
    m_view->setDocument(document);
    // A search over a text that has changed since would find what is no longer there.
    if (document)
        m_documentChanged = connect(document, &Document::changed, this, [this] {
            if (m_search) {
                stopSearch();
                m_findBar->showOutcome(FindBar::Outcome::Stopped);
            }
        });
}

void TextView::setReadOnly(bool readOnly)
{
    m_view->setReadOnly(readOnly);
    m_reloadButton->setEnabled(!readOnly);
}

// The size rounded up, so that a selection refused never reads as no larger than the limit.
void TextView::showCopyRefused(qint64 bytes, qint64 limit)
{
    MessageBox::show(m_view, MessageBox::Kind::Error,
                     tr("The selection is too large to copy: %1 MB of text, of at most %2 MB.")
                         .arg((bytes + (1 << 20) - 1) >> 20)
                         .arg(limit >> 20));
}

void TextView::openFindBar()
{
    Document *document = m_view->document();
    QString selected;
    if (document) {
        const qint64 from = std::min(m_view->anchorPosition(), m_view->caretPosition());
        const qint64 to = std::max(m_view->anchorPosition(), m_view->caretPosition());
        if (to > from && to - from < 1024)
            selected = document->text(from, to);
        if (selected.contains(u'\n'))
            selected.clear();
    }
    m_findBar->open(selected);
}

void TextView::findNext(bool backward)
{
    Document *document = m_view->document();
    if (m_findBar->needle().isEmpty()) {
        openFindBar();
        return;
    }
    if (!document)
        return;
    stopSearch();
    if (m_findBar->isHidden())
        m_findBar->show();
    // On from the selection's end, or back from its start: a match selected is passed over.
    const qint64 from = backward ? std::min(m_view->anchorPosition(), m_view->caretPosition())
                                 : std::max(m_view->anchorPosition(), m_view->caretPosition());
    m_search = std::make_unique<SearchRun>(document->contents(), m_findBar->needle(), m_findBar->isCaseSensitive(),
                                           backward, from);
    connect(m_search.get(), &SearchRun::found, this, [this, backward](qint64 start, qint64 end, bool wrapped) {
        stopSearch();
        m_view->centerOn(end);
        m_view->setSelection(start, end);
        m_findBar->showOutcome(!wrapped ? FindBar::Outcome::Found
                               : backward ? FindBar::Outcome::WrappedToEnd
                                          : FindBar::Outcome::WrappedToStart);
    });
    connect(m_search.get(), &SearchRun::notFound, this, [this] {
        stopSearch();
        m_findBar->showOutcome(FindBar::Outcome::NotFound);
    });
    connect(m_search.get(), &SearchRun::failed, this, [this] {
        stopSearch();
        m_findBar->showOutcome(FindBar::Outcome::Failed);
    });
    m_findBar->searchBegun();
    m_searchProgress.start();
}

void TextView::stopSearch()
{
    m_searchProgress.stop();
    // Answers of a search no longer wanted go with it.
    m_search.reset();
}

void TextView::showSearchProgress()
{
    if (m_search)
        m_findBar->showSearching(m_search->progress().percent());
}

void TextView::goToLine(qint64 line)
{
    Document *document = m_view->document();
    if (!document || line < 1)
        return;
    // The last line counted so far: while a text is read, lines beyond are not known yet.
    const qint64 last = std::max<qint64>(0, std::min(line - 1, document->lineCount() - 1));
    const qint64 start = document->row(std::min(last, document->breakCount())).start;
    // Centred first: the caret, once there, is on screen and nothing more scrolls.
    m_view->centerOn(start);
    m_view->setSelection(start, start);
    m_view->setFocus();
}

qint64 TextView::caretLine() const
{
    const Document *document = m_view->document();
    if (!document || document->size() == 0)
        return 0;
    return document->rowAt(m_view->caretPosition()).number + 1;
}

void TextView::setPartMarks(const std::optional<SplitPlan> &marks)
{
    m_partMarkBand->setMarks(marks);
}

const std::optional<SplitPlan> &TextView::partMarks() const
{
    return m_partMarkBand->marks();
}

void TextView::goToPartStart(bool backward)
{
    if (!partMarks())
        return;
    if (const auto start = partMarks()->plan.nextStart(caretLine() - 1, backward))
        goToLine(*start + 1);
}

// Escape in the text stops a search, or else closes the find bar, as it does in the bar.
void TextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !m_findBar->isHidden()) {
        if (m_search) {
            stopSearch();
            m_findBar->showOutcome(FindBar::Outcome::Stopped);
        } else {
            m_findBar->hide();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextView::showNotice(const QString &notice, bool offersReload)
{
    m_noticeText->setText(notice);
    m_reloadButton->setVisible(offersReload);
    m_notice->show();
}

void TextView::hideNotice()
{
    m_notice->hide();
}

QString TextView::notice() const
{
    return m_notice->isHidden() ? QString() : m_noticeText->text();
}
