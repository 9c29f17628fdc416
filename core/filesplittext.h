#pragma once

#include "core/filetext.h"
#include "core/splittext.h"

#include <memory>

// A text file's lines lent to a split run, read straight from the file for each part. Its
// lines are counted before: the run starts from the count.
class FileSplitText : public SplitText
{
public:
    FileSplitText(std::shared_ptr<FileText> file, FileText::Count count);

    qint64 lineCount() const override { return m_count.lines; }
    PartFile::Encoding partEncoding(WorkerThread &) const override { return m_count.encoding; }
    void writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last,
                   qint64 nextLast) const override;

private:
    std::shared_ptr<FileText> m_file;
    const FileText::Count m_count;
};
