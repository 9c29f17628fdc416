#pragma once

class QKeyEvent;

// The keys a plain Qt text box answers (QPlainTextEdit on the platform's key scheme, as
// QKeySequence's standard keys give it), in the order it looks at them, and nothing else; two
// more than some schemes have: Ctrl+Y redoes and Insert toggles overtype.
namespace TextBoxKeys {

enum class Command {
    None,
    SelectAll,
    Copy,
    // Moves; with Shift (`extend`) they move the caret and keep the anchor.
    NextCharacter,
    PreviousCharacter,
    NextWord,
    PreviousWord,
    NextRow,
    PreviousRow,
    NextPage,
    PreviousPage,
    RowStart,
    RowEnd,
    TextStart,
    TextEnd,
    // Edits.
    DeletePrevious,
    DeleteNext,
    DeletePreviousWord,
    DeleteNextWord,
    DeleteToLineEnd,
    InsertLineBreak,
    Undo,
    Redo,
    Cut,
    Paste,
    PasteSelection, // the X11 primary selection
    ToggleOvertype,
};

struct KeyCommand
{
    Command command = Command::None;
    bool extend = false;
};

KeyCommand commandFor(const QKeyEvent *event);
bool isMove(Command command);
bool isEdit(Command command);
// Whether the key types its text: printable text, a tab, none of Ctrl, Alt or Meta held (the
// window's shortcuts have those).
bool typesText(const QKeyEvent *event);
// Whether an editable text box takes the key before the window's shortcuts do: the keys and
// standard shortcuts QInputControl::isCommonTextEditShortcut names.
bool overridesShortcut(const QKeyEvent *event);

} // namespace TextBoxKeys
