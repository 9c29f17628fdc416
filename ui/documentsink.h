#pragma once

#include "core/textsink.h"

class ILoader;
class TextView;

// Fills a new document for a text view, from any thread: the editor's loader takes the
// text in with no view showing it, so a view shows the whole text at once or nothing.
class DocumentSink : public TextSink
{
public:
    // The view is asked for nothing but the loader, which it makes apart from its own state.
    explicit DocumentSink(const TextView &view);
    // Drops a document that was not taken.
    ~DocumentSink() override;

    DocumentSink(const DocumentSink &) = delete;
    DocumentSink &operator=(const DocumentSink &) = delete;

    // Both throw std::bad_alloc when the editor cannot hold the text.
    void reserve(qsizetype bytes) override;
    void append(QByteArrayView utf8) override;

    // For TextView::showDocument(), once the text is in.
    void *takeDocument();

private:
    const TextView &m_view;
    ILoader *m_loader = nullptr;
};
