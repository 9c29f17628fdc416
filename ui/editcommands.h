#pragma once

#include <Qt>

class QKeyEvent;
class QsciScintillaBase;
class SoftBreaks;

// What the text view's keys do. A plain text box's keys only: moves by character, word, line
// and page, selection with Shift, deletion by character and word, Enter and Tab, the clipboard,
// undo and redo, Select All and overtype. The editor's other commands (case changes, line
// duplicates and transposes, rectangular selections...) copy or move the document's bytes
// line by line, soft breaks and all, and are not bound.
//
// A soft break is where a long line is cut into pieces; the text has nothing there, so the
// two sides of one are the same place in the text. Each command here gives on a text in
// pieces what it gives on the same text shown whole: a move starts from the side it moves
// away from, a move by word goes on over a soft break its line would not stop at, and Enter
// at a soft break makes it the line's break.
class EditCommands
{
public:
    EditCommands(QsciScintillaBase &editor, const SoftBreaks &softBreaks);

    // Takes the editor's own key bindings away: only run() answers keys.
    void unbindEditorKeys();
    // Runs the key's command; false when the key has none (it may type a character).
    bool run(const QKeyEvent *event);
    // Before a typed character goes in: in overtype mode at a piece's end it must replace the
    // first character of the next piece, as it would on the whole line.
    void prepareTyping();
    // After a double click has selected a word: a word cut by a soft break is selected whole.
    void completeWordSelection();

    // The editor's classes of characters, as its moves by word and its double click see them.
    enum class WordClass;

private:
    enum class Action;
    struct Binding;

    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    void perform(Action action, unsigned int message);

    long caret() const;
    void putCaret(long position, bool extend);
    // The position beyond the soft breaks that start at it, or before those that end at it.
    long pastSoftBreaks(long position) const;
    long beforeSoftBreaks(long position) const;
    // The class of the character that starts at the position, or ends there.
    WordClass classAt(long position) const;
    WordClass classBefore(long position) const;
    // Whether a move by word that met the soft breaks between the two positions would go on
    // over them on the whole line.
    bool wordGoesOnAcross(long before, long after) const;

    void moveByCharacter(unsigned int message, bool forward, bool extend);
    void moveByWord(unsigned int message, bool forward, bool extend);
    void deleteCharacter(unsigned int message, bool forward);
    void deleteWord(bool forward);
    void newLine();
    void tab();

    QsciScintillaBase &m_editor;
    const SoftBreaks &m_softBreaks;
};
