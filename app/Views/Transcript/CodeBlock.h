#pragma once

#include <QWidget>

namespace mirovanti {

// One fenced code block of a reply: a rounded box with the language (or, on
// hover, "code"/"diff") and a copy button, the code in a monospaced font that
// scrolls sideways. Untagged blocks that read as a diff, and blocks tagged
// "diff", are coloured line by line; blocks tagged with another language never
// are. Drawn by itself: a long reply holds many of these.
class CodeBlock : public QWidget {
    Q_OBJECT
public:
    CodeBlock(const QString& content, const QString& language, qreal size, QWidget* parent = nullptr);

    static bool isDiff(const QString& content, const QString& language);
    // Text colour and background of one diff line, by its first character.
    static QColor tint(QStringView line, const QPalette& palette);
    static QColor wash(QStringView line, const QPalette& palette);

    const QString& content() const { return m_content; }
    bool isHovering() const { return m_hovering; }
    bool didCopy() const { return m_didCopy; }
    // What the header shows now; empty while it is hidden.
    QString headerLabel() const;
    // Where the copy button is, while it shows.
    QRect copyButtonRect() const;
    // The code's own width and how far it is scrolled sideways.
    qreal codeWidth() const { return m_codeWidth; }
    qreal scrollOffset() const { return m_offset; }
    // The copy action: the content alone goes to the clipboard.
    void copy();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool headerShown() const { return !m_language.isEmpty() || m_hovering; }
    int headerHeight() const;
    int lineHeight() const;
    void setHovering(bool hovering);
    void measure();

    QString m_content;
    QStringList m_lines;
    QString m_language;
    qreal m_size;
    bool m_diff;
    bool m_hovering = false;
    bool m_didCopy = false;
    qreal m_codeWidth = 0;
    qreal m_offset = 0;
};

} // namespace mirovanti
