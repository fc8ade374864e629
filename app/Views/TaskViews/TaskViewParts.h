#pragma once

// Plain pieces the task views are built from: a text that elides (whole text
// in its tooltip) or wraps, a symbol, and chromeless symbol and capsule buttons.
// Titles, steps and paths are shown as plain text, never as markup.

#include "app/Views/TaskViews/TaskComponents.h"

#include <QTextOption>

namespace mirovanti {

// A tooltip that shows the text as it is: a title or a path never becomes markup.
QString plainToolTip(const QString& text);
// The height of a text wrapped at words (a long word broken anywhere) to a width.
qreal wrappedTextHeight(const QFont& font, const QString& text, qreal width);
// Takes a widget out of its view at once and deletes it later: a click
// inside it may be what removed it.
void retireWidget(QWidget* widget);
// A title as a menu entry shows it: an ampersand stays an ampersand.
QString menuTitle(const QString& title);

class TaskText : public QWidget {
    Q_OBJECT
public:
    TaskText(const QString& text, const QFont& font, TaskColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColor(TaskColor color);
    void setStruck(bool struck);
    bool isStruck() const { return font().strikeOut(); }
    // Wraps onto as many lines as it needs (breaking a long word anywhere).
    void setWrapping(bool wraps);
    // Wrapped lines centred rather than set from the leading edge.
    void setCentred(bool centred);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_text;
    QString m_shown;
    TaskColor m_color;
    bool m_wraps = false;
    QTextOption m_wrapOption;
};

// A symbol, drawn in a colour from the palette; takes no clicks.
class TaskSymbol : public QWidget {
    Q_OBJECT
public:
    TaskSymbol(const QString& name, qreal size, TaskColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_size;
    TaskColor m_color;
};

// A symbol as a chromeless button.
class TaskSymbolButton : public PlainButton {
    Q_OBJECT
public:
    TaskSymbolButton(const QString& name, qreal size, TaskColor color, QSize box, QWidget* parent = nullptr);
    void setSymbol(const QString& name, TaskColor color);
    const QString& symbolName() const { return m_name; }
    // Turned a quarter clockwise (a chevron pointing down).
    void setTurned(bool turned);
    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_size;
    TaskColor m_color;
    QSize m_box;
    bool m_turned = false;
};

// A symbol and a text in a colour on a capsule of that colour at 14 %.
class TaskCapsuleButton : public PlainButton {
    Q_OBJECT
public:
    TaskCapsuleButton(const QString& symbolName, const QString& title, TaskColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    TaskColor m_color;
};

// A symbol and a text side by side in the muted colour, as a chromeless button.
class TaskPlainAction : public PlainButton {
    Q_OBJECT
public:
    TaskPlainAction(const QString& symbolName, qreal symbolSize, const QString& title, const QFont& font,
        QMargins padding, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_symbolSize;
    QMargins m_padding;
};

} // namespace mirovanti
