#include "ui/documentsink.h"

#include "ui/textview.h"

#include <cstddef>
#include <new>

// The editor's loader, as its documentation gives it ("Loading in the background");
// QScintilla's headers do not carry it.
class ILoader
{
public:
    virtual int Release() = 0;
    // Returns a status code from SC_STATUS_*.
    virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
    virtual void *ConvertToDocument() = 0;
};

DocumentSink::DocumentSink(const TextView &view)
    : m_view(view)
{
}

DocumentSink::~DocumentSink()
{
    if (m_loader)
        m_loader->Release();
}

void DocumentSink::reserve(qsizetype bytes)
{
    if (m_loader)
        return;
    // Two bytes more than the text: the editor copies its whole buffer into a larger one
    // when an insertion would leave less than two bytes free, and so does the first request
    // for the text in one piece (a gigabyte moved on the GUI thread when a run starts).
    m_loader = reinterpret_cast<ILoader *>(
        m_view.SendScintilla(QsciScintillaBase::SCI_CREATELOADER, bytes + 2,
                             QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE
                                 | QsciScintillaBase::SC_DOCUMENTOPTION_TEXT_LARGE));
    if (!m_loader)
        throw std::bad_alloc();
}

void DocumentSink::append(QByteArrayView utf8)
{
    if (!m_loader)
        reserve(utf8.size());
    // By length, not as a C string: a NUL in the text is kept.
    if (m_loader->AddData(utf8.data(), utf8.size()) != QsciScintillaBase::SC_STATUS_OK)
        throw std::bad_alloc();
}

void *DocumentSink::takeDocument()
{
    if (!m_loader)
        reserve(0);
    void *document = m_loader->ConvertToDocument();
    m_loader = nullptr;
    return document;
}
