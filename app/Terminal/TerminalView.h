#pragma once

// The terminal emulator view: draws a TerminalSession's screen cell by cell,
// redrawing only the rows that changed, and turns keys, pastes, mouse
// selection and the wheel into what the program and the person expect.

#include "core/Foundation/Environment.h"
#include "core/Terminal/TerminalSession.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QWidget>
#include <array>

namespace mirovanti {

class TerminalView : public QWidget {
    Q_OBJECT
public:
    explicit TerminalView(QWidget* parent = nullptr);
    ~TerminalView() override;

    TerminalSession& session() { return m_session; }
    const TerminalSession& session() const { return m_session; }
    const TerminalScreen& screen() const { return m_session.screen(); }

    // ---- The program ---------------------------------------------------------------

    void startProcess(const QString& executable, const QStringList& arguments, const Environment& environment,
                      const QString& workingDirectory);
    // Closes the terminal and sends the program SIGTERM.
    void terminate();
    qint32 processID() const { return m_session.processID(); }
    // The text of the screen being shown, with its scrollback.
    QString text() const { return screen().text(); }
    // The emulator's initial state: both screens and the scrollback cleared.
    void resetTerminal();
    // Text for the program as typed, unchanged.
    void send(const QString& text);
    // Text as pasted, bracketed when the program asked for it.
    void pasteText(const QString& text);

    // ---- Appearance -----------------------------------------------------------------

    void setTerminalFont(const QFont& font);
    const QFont& terminalFont() const { return m_font; }
    // Black, red, green, yellow, blue, magenta, cyan, white and their bright forms.
    void setAnsiColors(const std::array<QColor, 16>& colors);
    void setForegroundColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setCursorColor(const QColor& color);
    void setSelectionColor(const QColor& color);
    const QColor& backgroundColor() const { return m_background; }
    const QColor& foregroundColor() const { return m_foreground; }
    // The size of one cell in pixels.
    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }

    // ---- Selection and scrolling ----------------------------------------------------

    bool hasSelection() const { return m_selection.has_value(); }
    QString selectedText() const;
    void clearSelection();
    // Lines scrolled back from the live screen; 0 shows the screen itself.
    int scrollOffset() const { return m_scrollOffset; }
    void scrollTo(int offset);

    QSize sizeHint() const override;

public Q_SLOTS:
    void copy();
    // The clipboard's text as a paste.
    virtual void paste();
    void selectAll();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The window's command on Ctrl+<letter>, run for Ctrl+Shift+<letter> since the program takes the first.
    bool runWindowCommand(const QKeyEvent& event);
    // A place in the lines of the active screen that stays with its line as
    // it scrolls: the line's number counting dropped lines, and a column.
    struct Spot {
        qint64 line = 0;
        int column = 0;
        auto operator<=>(const Spot&) const = default;
    };
    enum class SelectionUnit { character, word, line };
    struct Selection {
        Spot anchor;
        Spot extent;
        SelectionUnit unit = SelectionUnit::character;
    };

    void outputArrived();
    void screenReset();
    void updateGrid();
    void updateRows(int firstRow, int endRow);
    void updateCursor();
    // The index (in screen().line()) of the line shown on a view row.
    int lineIndexAt(int row) const;
    // The cell under a point (column, row), within the screen.
    QPoint cellAt(const QPointF& position) const;
    Spot spotAt(const QPointF& position) const;
    // The selection as [start, end) in spot order, widened to its unit.
    std::pair<Spot, Spot> selectionRange() const;
    void extendSelection(const QPointF& position);
    void finishSelection();
    bool forwardsMouse(const QMouseEvent* event) const;
    void forwardMouseButton(const QMouseEvent* event, bool pressed);
    void drawRow(QPainter& painter, int row);
    void drawCursor(QPainter& painter);
    QColor resolve(const TerminalColor& color, const QColor& fallback) const;
    // A face of the terminal font (regular, bold, italic, bold italic) and the
    // glyphs it has been asked for; glyph 0 means the face has none and the
    // character is drawn through font fallback.
    struct Face {
        QFont font;
        QRawFont raw;
        QHash<char32_t, quint32> glyphs;
    };
    Face& faceFor(uint16_t attributes);
    quint32 glyphFor(Face& face, char32_t character);

    TerminalSession m_session;
    qint64 m_seenDroppedLines = 0;

    QFont m_font;
    std::array<Face, 4> m_faces;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    qreal m_underlineOffset = 2; // below the baseline
    qreal m_strikeOffset = 4;    // above the baseline
    qreal m_lineWidth = 1;
    std::array<QColor, 16> m_ansi;
    QColor m_foreground;
    QColor m_background;
    QColor m_cursorColor;
    QColor m_selectionColor;

    int m_scrollOffset = 0;
    // The view's size changed since the grid was last fitted to it.
    bool m_gridStale = false;
    std::optional<Selection> m_selection;
    bool m_selecting = false;
    QElapsedTimer m_lastDoubleClick;
    int m_lastCursorRow = -1;
};

} // namespace mirovanti
