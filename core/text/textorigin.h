#pragma once

#include "core/encodings/textencoding.h"

// What the reading found of a text's file, besides its bytes and its lines: what writing the
// text elsewhere (a run's parts) follows from. Plain facts, gathered by DocumentReader; typed
// text alone has no file.
struct TextOrigin
{
    enum class Mark { NoFile, Unmarked, Marked };
    Mark mark = Mark::NoFile;
    // How the file's bytes are read: the mark's encoding, or for a file without one UTF-8 when
    // all of it is well-formed UTF-8, Windows-1252 when not.
    TextEncoding readAs = TextEncoding::Utf8;
    // Every character of the file is one of Windows-1252's: checked as a marked file is read;
    // true of a file read as Windows-1252, whose bytes are all the code page's, and with no
    // file; false of one read as UTF-8 without a mark, whose characters are not looked at for it.
    bool fitsCodePage = true;
};
