#include "ui/editcommands.h"

#include "ui/softbreaks.h"

#include <Qsci/qsciscintillabase.h>

#include <QChar>
#include <QKeyEvent>
#include <QString>

#include <algorithm>
#include <array>

enum class EditCommands::Action {
    Editor, // the editor's command, as it is: soft breaks change nothing in it
    CharacterForward,
    CharacterBackward,
    WordForward,
    WordBackward,
    DeleteForward,
    DeleteBackward,
    DeleteWordForward,
    DeleteWordBackward,
    NewLine,
    Tab,
};

enum class EditCommands::WordClass { Space, LineBreak, Word, Punctuation };

struct EditCommands::Binding
{
    int key;
    Qt::KeyboardModifiers modifiers;
    Action action;
    unsigned int message;
};

namespace {

using Sci = QsciScintillaBase;
constexpr Qt::KeyboardModifiers Plain = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
using WordClass = EditCommands::WordClass;

WordClass wordClassOf(char32_t character)
{
    if (character == '\r' || character == '\n')
        return WordClass::LineBreak;
    if (character < 0x80) {
        if (character < 0x20 || character == ' ')
            return WordClass::Space;
        const char ascii = char(character);
        const bool alphanumeric = (ascii >= '0' && ascii <= '9') || (ascii >= 'A' && ascii <= 'Z')
                                  || (ascii >= 'a' && ascii <= 'z');
        return alphanumeric || ascii == '_' ? WordClass::Word : WordClass::Punctuation;
    }
    switch (QChar::category(character)) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return WordClass::LineBreak;
    case QChar::Separator_Space:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return WordClass::Space;
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return WordClass::Word;
    default:
        return WordClass::Punctuation;
    }
}

} // namespace

EditCommands::EditCommands(QsciScintillaBase &editor, const SoftBreaks &softBreaks)
    : m_editor(editor)
    , m_softBreaks(softBreaks)
{
}

void EditCommands::unbindEditorKeys()
{
    send(Sci::SCI_CLEARALLCMDKEYS);
}

long EditCommands::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return m_editor.SendScintilla(message, wParam, lParam);
}

bool EditCommands::run(const QKeyEvent *event)
{
    static const Binding bindings[] = {
        {Qt::Key_Left, Plain, Action::CharacterBackward, Sci::SCI_CHARLEFT},
        {Qt::Key_Left, Shift, Action::CharacterBackward, Sci::SCI_CHARLEFTEXTEND},
        {Qt::Key_Right, Plain, Action::CharacterForward, Sci::SCI_CHARRIGHT},
        {Qt::Key_Right, Shift, Action::CharacterForward, Sci::SCI_CHARRIGHTEXTEND},
        {Qt::Key_Left, Ctrl, Action::WordBackward, Sci::SCI_WORDLEFT},
        {Qt::Key_Left, CtrlShift, Action::WordBackward, Sci::SCI_WORDLEFTEXTEND},
        {Qt::Key_Right, Ctrl, Action::WordForward, Sci::SCI_WORDRIGHT},
        {Qt::Key_Right, CtrlShift, Action::WordForward, Sci::SCI_WORDRIGHTEXTEND},
        // Lines, pages and Home and End go by what is on screen: a piece, as on a wrapped line.
        {Qt::Key_Up, Plain, Action::Editor, Sci::SCI_LINEUP},
        {Qt::Key_Up, Shift, Action::Editor, Sci::SCI_LINEUPEXTEND},
        {Qt::Key_Down, Plain, Action::Editor, Sci::SCI_LINEDOWN},
        {Qt::Key_Down, Shift, Action::Editor, Sci::SCI_LINEDOWNEXTEND},
        {Qt::Key_Up, Ctrl, Action::Editor, Sci::SCI_LINESCROLLUP},
        {Qt::Key_Down, Ctrl, Action::Editor, Sci::SCI_LINESCROLLDOWN},
        {Qt::Key_PageUp, Plain, Action::Editor, Sci::SCI_PAGEUP},
        {Qt::Key_PageUp, Shift, Action::Editor, Sci::SCI_PAGEUPEXTEND},
        {Qt::Key_PageDown, Plain, Action::Editor, Sci::SCI_PAGEDOWN},
        {Qt::Key_PageDown, Shift, Action::Editor, Sci::SCI_PAGEDOWNEXTEND},
        {Qt::Key_Home, Plain, Action::Editor, Sci::SCI_VCHOME},
        {Qt::Key_Home, Shift, Action::Editor, Sci::SCI_VCHOMEEXTEND},
        {Qt::Key_End, Plain, Action::Editor, Sci::SCI_LINEEND},
        {Qt::Key_End, Shift, Action::Editor, Sci::SCI_LINEENDEXTEND},
        {Qt::Key_Home, Ctrl, Action::Editor, Sci::SCI_DOCUMENTSTART},
        {Qt::Key_Home, CtrlShift, Action::Editor, Sci::SCI_DOCUMENTSTARTEXTEND},
        {Qt::Key_End, Ctrl, Action::Editor, Sci::SCI_DOCUMENTEND},
        {Qt::Key_End, CtrlShift, Action::Editor, Sci::SCI_DOCUMENTENDEXTEND},
        {Qt::Key_Backspace, Plain, Action::DeleteBackward, Sci::SCI_DELETEBACK},
        {Qt::Key_Backspace, Shift, Action::DeleteBackward, Sci::SCI_DELETEBACK},
        {Qt::Key_Delete, Plain, Action::DeleteForward, Sci::SCI_CLEAR},
        {Qt::Key_Backspace, Ctrl, Action::DeleteWordBackward, 0},
        {Qt::Key_Delete, Ctrl, Action::DeleteWordForward, 0},
        {Qt::Key_Return, Plain, Action::NewLine, 0},
        {Qt::Key_Return, Shift, Action::NewLine, 0},
        {Qt::Key_Enter, Plain, Action::NewLine, 0},
        {Qt::Key_Enter, Shift, Action::NewLine, 0},
        {Qt::Key_Tab, Plain, Action::Tab, 0},
        {Qt::Key_X, Ctrl, Action::Editor, Sci::SCI_CUT},
        {Qt::Key_Delete, Shift, Action::Editor, Sci::SCI_CUT},
        {Qt::Key_C, Ctrl, Action::Editor, Sci::SCI_COPY},
        {Qt::Key_Insert, Ctrl, Action::Editor, Sci::SCI_COPY},
        {Qt::Key_V, Ctrl, Action::Editor, Sci::SCI_PASTE},
        {Qt::Key_Insert, Shift, Action::Editor, Sci::SCI_PASTE},
        {Qt::Key_Z, Ctrl, Action::Editor, Sci::SCI_UNDO},
        {Qt::Key_Y, Ctrl, Action::Editor, Sci::SCI_REDO},
        {Qt::Key_Z, CtrlShift, Action::Editor, Sci::SCI_REDO},
        {Qt::Key_A, Ctrl, Action::Editor, Sci::SCI_SELECTALL},
        {Qt::Key_Insert, Plain, Action::Editor, Sci::SCI_EDITTOGGLEOVERTYPE},
    };
    // Keys of the keypad are the same keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const auto found = std::find_if(std::begin(bindings), std::end(bindings), [&](const Binding &binding) {
        return binding.key == event->key() && binding.modifiers == modifiers;
    });
    if (found == std::end(bindings))
        return false;
    perform(found->action, found->message);
    return true;
}

void EditCommands::perform(Action action, unsigned int message)
{
    const bool extend = message == Sci::SCI_CHARLEFTEXTEND || message == Sci::SCI_CHARRIGHTEXTEND
                        || message == Sci::SCI_WORDLEFTEXTEND || message == Sci::SCI_WORDRIGHTEXTEND;
    switch (action) {
    case Action::Editor:
        send(message);
        break;
    case Action::CharacterForward:
    case Action::CharacterBackward:
        moveByCharacter(message, action == Action::CharacterForward, extend);
        break;
    case Action::WordForward:
    case Action::WordBackward:
        moveByWord(message, action == Action::WordForward, extend);
        break;
    case Action::DeleteForward:
    case Action::DeleteBackward:
        deleteCharacter(message, action == Action::DeleteForward);
        break;
    case Action::DeleteWordForward:
    case Action::DeleteWordBackward:
        deleteWord(action == Action::DeleteWordForward);
        break;
    case Action::NewLine:
        newLine();
        break;
    case Action::Tab:
        tab();
        break;
    }
}

long EditCommands::caret() const
{
    return send(Sci::SCI_GETCURRENTPOS);
}

void EditCommands::putCaret(long position, bool extend)
{
    if (position == caret())
        return;
    // Neither scrolls: the command that follows shows its own end.
    send(extend ? Sci::SCI_SETCURRENTPOS : Sci::SCI_SETEMPTYSELECTION, position);
}

long EditCommands::pastSoftBreaks(long position) const
{
    while (m_softBreaks.startsAt(position))
        position += SoftBreaks::Size;
    return position;
}

long EditCommands::beforeSoftBreaks(long position) const
{
    while (position >= SoftBreaks::Size && m_softBreaks.startsAt(position - SoftBreaks::Size))
        position -= SoftBreaks::Size;
    return position;
}

EditCommands::WordClass EditCommands::classAt(long position) const
{
    std::array<char, 4> bytes{};
    const long length = std::clamp<long>(send(Sci::SCI_GETLENGTH) - position, 0, 4);
    for (long i = 0; i < length; ++i)
        bytes[size_t(i)] = char(send(Sci::SCI_GETCHARAT, position + i));
    const QList<uint> decoded = QString::fromUtf8(bytes.data(), length).toUcs4();
    // Nothing at all ends a run as a line's end does.
    return decoded.isEmpty() ? WordClass::LineBreak : wordClassOf(decoded.front());
}

EditCommands::WordClass EditCommands::classBefore(long position) const
{
    return position == 0 ? WordClass::LineBreak : classAt(send(Sci::SCI_POSITIONBEFORE, position));
}

bool EditCommands::wordGoesOnAcross(long before, long after) const
{
    // The editor's move by word runs over one class of characters and then over spaces: on
    // the whole line, it would have gone on into the characters after the soft breaks if
    // they are of the class it ran over, or spaces.
    const WordClass next = classAt(after);
    return next != WordClass::LineBreak && (next == classBefore(before) || next == WordClass::Space);
}

void EditCommands::moveByCharacter(unsigned int message, bool forward, bool extend)
{
    // A plain move with a selection goes to its end, wherever the caret is.
    if (extend || send(Sci::SCI_GETSELECTIONEMPTY))
        putCaret(forward ? pastSoftBreaks(caret()) : beforeSoftBreaks(caret()), extend);
    send(message);
}

void EditCommands::moveByWord(unsigned int message, bool forward, bool extend)
{
    putCaret(forward ? pastSoftBreaks(caret()) : beforeSoftBreaks(caret()), extend);
    for (;;) {
        const long from = caret();
        send(message);
        const long reached = caret();
        if (reached == from)
            return;
        // Going left, the editor may run over a soft break as over a line's end and stop
        // before it; on the whole line it was running over spaces there and goes on.
        if (!forward && m_softBreaks.startsAt(reached))
            continue;
        const long beyond = forward ? pastSoftBreaks(reached) : beforeSoftBreaks(reached);
        if (beyond == reached
            || !(forward ? wordGoesOnAcross(reached, beyond) : wordGoesOnAcross(beyond, reached)))
            return;
        putCaret(beyond, extend);
    }
}

void EditCommands::deleteCharacter(unsigned int message, bool forward)
{
    if (send(Sci::SCI_GETSELECTIONEMPTY))
        putCaret(forward ? pastSoftBreaks(caret()) : beforeSoftBreaks(caret()), false);
    send(message);
}

void EditCommands::deleteWord(bool forward)
{
    // As in any text box, a selection is what goes.
    if (send(Sci::SCI_GETSELECTIONEMPTY)) {
        putCaret(forward ? pastSoftBreaks(caret()) : beforeSoftBreaks(caret()), false);
        moveByWord(forward ? Sci::SCI_WORDRIGHTEXTEND : Sci::SCI_WORDLEFTEXTEND, forward, true);
    }
    send(Sci::SCI_CLEAR);
}

void EditCommands::newLine()
{
    send(Sci::SCI_BEGINUNDOACTION);
    if (!send(Sci::SCI_GETSELECTIONEMPTY))
        send(Sci::SCI_REPLACESEL, 0, reinterpret_cast<long>(""));
    const long at = caret();
    const long softBreak = m_softBreaks.startsAt(at) ? at : beforeSoftBreaks(at) < at ? at - SoftBreaks::Size : -1;
    if (softBreak >= 0) {
        // The line breaks where its pieces met: the soft break's bytes become the line's
        // break, rather than a break beside a soft break, which would show an empty piece.
        send(Sci::SCI_DELETERANGE, softBreak, SoftBreaks::Size);
        send(Sci::SCI_INSERTTEXT, softBreak, reinterpret_cast<long>("\r\n"));
        send(Sci::SCI_GOTOPOS, softBreak + SoftBreaks::Size);
    } else {
        send(Sci::SCI_NEWLINE);
    }
    send(Sci::SCI_ENDUNDOACTION);
}

void EditCommands::tab()
{
    // A tab character, in place of the selection: never the editor's indenting of lines,
    // which would indent each piece of a long line.
    send(Sci::SCI_REPLACESEL, 0, reinterpret_cast<long>("\t"));
}

void EditCommands::prepareTyping()
{
    if (send(Sci::SCI_GETOVERTYPE) && send(Sci::SCI_GETSELECTIONEMPTY))
        putCaret(pastSoftBreaks(caret()), false);
}

void EditCommands::completeWordSelection()
{
    const long anchor = send(Sci::SCI_GETANCHOR);
    const long caretAt = caret();
    long start = std::min(anchor, caretAt);
    long end = std::max(anchor, caretAt);
    if (start == end)
        return;
    // A double click selects a run of one class of characters: on the whole line it runs on
    // over the soft breaks where the characters on both sides are of one class.
    const auto runsOnAcross = [this](long before, long after) {
        const WordClass next = classAt(after);
        return next != WordClass::LineBreak && next == classBefore(before);
    };
    for (long beyond = pastSoftBreaks(end); beyond != end && runsOnAcross(end, beyond); beyond = pastSoftBreaks(end))
        end = send(Sci::SCI_WORDENDPOSITION, beyond, 0);
    for (long beyond = beforeSoftBreaks(start); beyond != start && runsOnAcross(beyond, start);
         beyond = beforeSoftBreaks(start))
        start = send(Sci::SCI_WORDSTARTPOSITION, beyond, 0);
    if (anchor <= caretAt)
        send(Sci::SCI_SETSEL, start, end);
    else
        send(Sci::SCI_SETSEL, end, start);
}
