#include "ui/textloader.h"

#include "core/backgroundsink.h"
#include "core/textdecoder.h"
#include "core/workerthread.h"
#include "ui/documentsink.h"
#include "ui/textview.h"

#include <exception>
#include <new>
#include <system_error>

namespace {

// The editor could not hold the text, or not show it.
const QString TooLarge = QStringLiteral("Text exceeds memo capacity");

QString loadInto(DocumentSink &document, const QString &path, std::stop_token stop)
{
    try {
        BackgroundSink background(document);
        TextDecoder::decodeFile(path, background, stop);
        background.finish();
    } catch (const std::bad_alloc &) {
        return TooLarge;
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    }
    return {};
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
    // An answer that arrives after its load was cancelled must not end a later one.
    const int load = ++m_loads;
    m_stop = std::stop_source();
    try {
        m_thread = std::make_unique<WorkerThread>();
        m_thread->run([path, &document = *m_document, stop = m_stop.get_token()] { return loadInto(document, path, stop); },
                      [this, load](const QString &failure) { complete(load, failure); });
    } catch (const std::system_error &failure) {
        // No thread to be had: told the same way as any other failed load.
        const QString message = QString::fromUtf8(failure.what());
        QMetaObject::invokeMethod(this, [this, load, message] { complete(load, message); },
                                  Qt::QueuedConnection);
    }
}

void TextLoader::cancel()
{
    m_stop.request_stop();
    m_thread.reset();
    m_document.reset();
}

void TextLoader::complete(int load, const QString &failure)
{
    if (load != m_loads || !m_document)
        return;
    // It is telling this answer: it goes once it has.
    m_thread.release()->deleteLater();
    QString outcome = failure;
    if (outcome.isEmpty()) {
        try {
            if (!m_view->showDocument(m_document->takeDocument()))
                outcome = QStringLiteral("The text is in use by a run");
        } catch (const std::bad_alloc &) {
            outcome = TooLarge;
        }
    }
    m_document.reset();
    emit finished(outcome);
}
