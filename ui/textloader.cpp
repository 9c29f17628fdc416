#include "ui/textloader.h"

#include "core/backgroundsink.h"
#include "core/filetext.h"
#include "core/memorybudget.h"
#include "core/textdecoder.h"
#include "core/workerthread.h"
#include "ui/documentsink.h"
#include "ui/textview.h"

#include <QLocale>

#include <exception>
#include <new>
#include <system_error>

namespace {

// The editor could not hold the text, or not show it.
const QString TooLarge = QStringLiteral("Text exceeds memo capacity");

// How much of a text left in its file the view shows: a few screens of long lines, read in a
// blink. Less where even that does not fit: a start of very short lines takes the editor
// many times its size.
constexpr qint64 StartBytes = qint64(8) << 20;
constexpr qint64 LeastStartBytes = qint64(64) << 10;

TextLoader::Outcome loadInto(DocumentSink &document, DocumentSink &start, const QString &path,
                             std::stop_token stop)
{
    try {
        if (MemoryBudget::fitsInMemory(path)) {
            try {
                BackgroundSink background(document);
                TextDecoder::decodeFile(path, background, stop);
                background.finish();
                return {};
            } catch (const std::bad_alloc &) {
                // The editor ran out of room half-way: the room goes back before the file is
                // opened for splitting instead.
                document.discard();
            }
        }
        auto file = std::make_shared<FileText>(path);
        for (qint64 bytes = StartBytes;; bytes /= 8) {
            try {
                file->decodeHead(bytes, start);
                const qint64 shown = std::min(bytes, file->size());
                return {QString(), std::move(file), shown};
            } catch (const std::bad_alloc &) {
                start.discard();
                if (bytes / 8 < LeastStartBytes)
                    throw;
            }
        }
    } catch (const std::bad_alloc &) {
        return {TooLarge, nullptr, 0};
    } catch (const std::exception &failure) {
        return {QString::fromUtf8(failure.what()), nullptr, 0};
    }
}

// Says what the view shows of a text left in its file, and why.
QString noticeFor(const TextLoader::Outcome &outcome)
{
    const QLocale locale;
    return QStringLiteral("This text is too large to hold in memory here: it is split straight from its file, "
                          "and cannot be edited. Shown: its first %1 of %2.")
        .arg(locale.formattedDataSize(outcome.shownBytes), locale.formattedDataSize(outcome.file->size()));
}

} // namespace

TextLoader::TextLoader(TextView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
}

TextLoader::~TextLoader()
{
    cancel();
}

void TextLoader::start(const QString &path)
{
    if (isLoading())
        return;
    m_document = m_view->newDocument();
    m_start = m_view->newDocument();
    m_file.reset();
    // An answer that arrives after its load was cancelled must not end a later one.
    const int load = ++m_loads;
    m_stop = std::stop_source();
    try {
        m_thread = std::make_unique<WorkerThread>();
        m_thread->run([path, &document = *m_document, &start = *m_start, stop = m_stop.get_token()] {
            return loadInto(document, start, path, stop);
        }, [this, load](WorkerThread::Answer<Outcome> outcome) { complete(load, outcome.get()); });
    } catch (const std::system_error &failure) {
        // No thread to be had: told the same way as any other failed load.
        const Outcome outcome{QString::fromUtf8(failure.what()), nullptr, 0};
        QMetaObject::invokeMethod(this, [this, load, outcome] { complete(load, outcome); }, Qt::QueuedConnection);
    }
}

void TextLoader::cancel()
{
    m_stop.request_stop();
    m_thread.reset();
    m_document.reset();
    m_start.reset();
}

void TextLoader::complete(int load, const Outcome &outcome)
{
    if (load != m_loads || !m_document)
        return;
    // It is telling this answer: it goes once it has.
    m_thread.release()->deleteLater();
    QString failure = outcome.failure;
    if (failure.isEmpty()) {
        try {
            const bool shown = outcome.file ? m_view->showStart(m_start->takeDocument(), noticeFor(outcome))
                                            : m_view->showDocument(m_document->takeDocument());
            if (!shown)
                failure = QStringLiteral("The text is in use by a run");
            else
                m_file = outcome.file;
        } catch (const std::bad_alloc &) {
            failure = TooLarge;
        }
    }
    m_document.reset();
    m_start.reset();
    emit finished(failure);
}
