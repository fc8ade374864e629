#pragma once

#include "app/Editor/CodeLanguage.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace mirovanti {

class EditorFindBar;
class LineNumberGutter;

// The editing surface of one open file: Tab indents, Shift-Tab outdents,
// Return keeps the indentation (and opens a block between brackets), Toggle
// Comment comments lines; a band marks the caret's line, a gutter numbers the
// lines and Ctrl+F opens a find bar. Every command is one undo step.
//
// A lone CR and U+2029 would break the document's block, so the document
// holds each as a visible mark (↵, ¶) whose format tells it from the same
// character typed; lines and columns count as in the file. Text goes in and
// out in the file's terms, pasted and copied text too.
class CodeTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    struct Surface {
        QWidget* container = nullptr; // find bar above the text view
        CodeTextView* text = nullptr;
    };
    // The container owns both; it has no parent.
    static Surface make(CodeLanguage language);

    explicit CodeTextView(CodeLanguage language, QWidget* parent = nullptr);

    CodeLanguage language() const { return m_language; }
    int indentWidth() const { return m_indentWidth; }
    LineNumberGutter* gutter() const { return m_gutter; }
    EditorFindBar* findBar() const { return m_findBar; }
    void setCurrentLineColor(const QColor& color);

    static constexpr char16_t carriageReturnMark = 0x21B5; // ↵
    static constexpr char16_t paragraphSeparatorMark = 0x00B6; // ¶
    // Whether characters of this format stand for a lone CR or U+2029.
    static bool standsIn(const QTextFormat& format);

    // The file's text (LF line ends), as shown; or the part [from, to) of it.
    QString bufferText() const;
    QString bufferText(int from, int to) const;
    // Replaces the whole text without an undo history (a load).
    void loadBufferText(const QString& text);
    // Replaces the whole text as one undoable edit.
    void replaceBufferText(const QString& text);

public Q_SLOTS:
    void toggleComment();
    void insertTab();
    void insertBacktab();
    void insertNewline();
    void showFindBar();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    friend class LineNumberGutter;
    // Inserts file text at the cursor, its lone CRs and U+2029 as marks.
    static void insertBufferText(QTextCursor& cursor, const QString& text);
    // Edits [from, to) to `replacement` as one undo step; false when the view refuses.
    bool replaceRange(int from, int to, const QString& replacement);
    void select(int from, int to);
    void shiftLines(int from, int to, int step);
    bool spansMultipleLines(const QString& text, int from, int to) const;
    QString indentUnit() const;
    void updateCurrentLineBand();

    CodeLanguage m_language;
    int m_indentWidth;
    QColor m_currentLineColor = Qt::transparent;
    LineNumberGutter* m_gutter = nullptr;
    EditorFindBar* m_findBar = nullptr; // a sibling in the surface
};

// The line numbers beside a CodeTextView; the caret's line stands out.
class LineNumberGutter : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberGutter(CodeTextView& view);

    QColor textColor;
    QColor highlightColor;
    QColor backgroundColor = Qt::transparent;
    QFont digitFont;

    // Takes the width the line count needs.
    void refresh();
    int wantedWidth() const { return m_width; }
    QSize sizeHint() const override { return {m_width, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CodeTextView& m_view;
    int m_width = 0; // none until the first refresh
};

} // namespace mirovanti
