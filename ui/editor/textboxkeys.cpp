/*
 * Turns a key event into a command by trying two ordered tables of Qt standard keys, where the
 * first match wins, with a few keys checked by hand around the second table. commandFor is the way
 * in: it tries moves, Select All and Copy first, then hands what is left to editCommandFor.
 * TextControl::keyPress sorts the result with isEdit, and asks typesText only about a key that ran
 * no command. The functions keep no state between calls, and whether the text may be edited is for
 * the caller to decide.
 */
#include "ui/editor/textboxkeys.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>

#include <utility>

namespace TextBoxKeys {

namespace {

// Ties a standard key, which may stand for several key sequences on one platform, to its command.
// `extend` is true where the move keeps the anchor.
struct Binding
{
    QKeySequence::StandardKey key;
    Command command;
    bool extend;
};

// QPlainTextEdit's pages first, then its text control's keys, in the order it tries them.
const Binding Bindings[] = {
    {QKeySequence::SelectPreviousPage, Command::PreviousPage, true},
    {QKeySequence::SelectNextPage, Command::NextPage, true},
    {QKeySequence::MoveToPreviousPage, Command::PreviousPage, false},
    {QKeySequence::MoveToNextPage, Command::NextPage, false},
    {QKeySequence::SelectAll, Command::SelectAll, false},
    {QKeySequence::Copy, Command::Copy, false},
    {QKeySequence::MoveToNextChar, Command::NextCharacter, false},
    {QKeySequence::MoveToPreviousChar, Command::PreviousCharacter, false},
    {QKeySequence::SelectNextChar, Command::NextCharacter, true},
    {QKeySequence::SelectPreviousChar, Command::PreviousCharacter, true},
    {QKeySequence::SelectNextWord, Command::NextWord, true},
    {QKeySequence::SelectPreviousWord, Command::PreviousWord, true},
    {QKeySequence::SelectStartOfLine, Command::RowStart, true},
    {QKeySequence::SelectEndOfLine, Command::RowEnd, true},
    {QKeySequence::SelectStartOfDocument, Command::TextStart, true},
    {QKeySequence::SelectEndOfDocument, Command::TextEnd, true},
    {QKeySequence::SelectPreviousLine, Command::PreviousRow, true},
    {QKeySequence::SelectNextLine, Command::NextRow, true},
    {QKeySequence::MoveToNextWord, Command::NextWord, false},
    {QKeySequence::MoveToPreviousWord, Command::PreviousWord, false},
    {QKeySequence::MoveToNextLine, Command::NextRow, false},
    {QKeySequence::MoveToPreviousLine, Command::PreviousRow, false},
    {QKeySequence::MoveToStartOfLine, Command::RowStart, false},
    {QKeySequence::MoveToEndOfLine, Command::RowEnd, false},
    {QKeySequence::MoveToStartOfDocument, Command::TextStart, false},
    {QKeySequence::MoveToEndOfDocument, Command::TextEnd, false},
};

// Tried after Backspace and Enter, as the text control does.
const Binding EditBindings[] = {
    {QKeySequence::Undo, Command::Undo, false},
    {QKeySequence::Redo, Command::Redo, false},
    {QKeySequence::Cut, Command::Cut, false},
    {QKeySequence::Paste, Command::Paste, false},
    {QKeySequence::Delete, Command::DeleteNext, false},
    {QKeySequence::Backspace, Command::DeletePrevious, false},
    {QKeySequence::DeleteEndOfWord, Command::DeleteNextWord, false},
    {QKeySequence::DeleteStartOfWord, Command::DeletePreviousWord, false},
    {QKeySequence::DeleteEndOfLine, Command::DeleteToLineEnd, false},
};

// The keypad flag is masked out, so Insert on the keypad counts as plain too; Shift, Ctrl, Alt or
// Meta rules the key out.
bool isPlain(const QKeyEvent *event, Qt::Key key)
{
    return event->key() == key && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

KeyCommand editCommandFor(const QKeyEvent *event)
{
    // Shift+Backspace deletes one character like Backspace alone. Ctrl+Backspace fails this test
    // and goes on to the table, where it can match a word deletion.
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier))
        return {Command::DeletePrevious};
    if (event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator))
        return {Command::InsertLineBreak};
    for (const Binding &binding : EditBindings) {
        if (!event->matches(binding.key))
            continue;
        // Ctrl+Shift+Insert pastes the selection where the system has one.
        const bool selection = binding.command == Command::Paste && event->key() == Qt::Key_Insert
            && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)
            && QGuiApplication::clipboard()->supportsSelection();
        return {selection ? Command::PasteSelection : binding.command};
    }
    if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)
        return {Command::Redo};
    if (isPlain(event, Qt::Key_Insert))
        return {Command::ToggleOvertype};
    // Command::None tells the caller that no command matched, so the key may still type its text.
    return {};
}

} // namespace

KeyCommand commandFor(const QKeyEvent *event)
{
    for (const Binding &binding : Bindings) {
        if (event->matches(binding.key))
            return {binding.command, binding.extend};
    }
    return editCommandFor(event);
}

// Relies on the order of the enum: the moves must stay together from NextCharacter to TextEnd.
// TextControl::run treats a command outside this range, if its switch has not taken it, as an
// edit.
bool isMove(Command command)
{
    return command >= Command::NextCharacter && command <= Command::TextEnd;
}

// Everything from DeletePrevious to the enum's end counts as an edit, ToggleOvertype included, so
// a read-only text ignores Insert. A new command that leaves the text alone belongs before
// DeletePrevious.
bool isEdit(Command command)
{
    return command >= Command::DeletePrevious;
}

bool typesText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty() || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QChar first = text.front();
    // Only the start of the text is judged. Return's "\r" is a control character and fails. A
    // character beyond U+FFFF arrives as two units, neither printable alone: U+1F600 is D83D DE00,
    // and passes as a valid pair.
    return first.isPrint() || first == u'\t' || first.category() == QChar::Other_Format
        || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool overridesShortcut(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier || modifiers == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            return true;
        default:
            // Qt's codes for keys that stand for characters lie below Key_Escape (0x01000000):
            // Key_A is 0x41 and is taken, while F1, at 0x01000030, is left to the window's
            // shortcuts.
            return event->key() < Qt::Key_Escape;
        }
    }
    static const QKeySequence::StandardKey Common[] = {
        QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Redo, QKeySequence::Undo,
        QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument, QKeySequence::SelectAll,
    };
    // Ctrl+Y is tested by itself because commandFor redoes with it even where the platform's Redo
    // key is another.
    return std::any_of(std::begin(Common), std::end(Common), [event](auto key) { return event->matches(key); })
        || (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier);
}

} // namespace TextBoxKeys
