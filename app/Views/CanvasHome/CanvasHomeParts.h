#pragma once

// Small pieces the canvas home and the share panel share.

#include <QLabel>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace mirovanti {

// One line of text cut where the mode says to the width it gets, never
// mid-word unseen: the whole text is its tooltip. It asks for no width.
class CanvasElidedLabel : public QLabel {
public:
    explicit CanvasElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void cut();

    Qt::TextElideMode m_mode;
    QString m_full;
};

// A small rounded tile with one or two letters in the secondary colour.
class CanvasInitialsTile : public QWidget {
public:
    explicit CanvasInitialsTile(int side, QWidget* parent = nullptr);
    void setInitials(const QString& initials);
    const QString& initials() const { return m_initials; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_side;
    QString m_initials;
};

// The first two characters of the blank-trimmed text upper-cased; "··" when
// nothing is left.
QString canvasInitials(const QString& text);

// A flat text button in the accent colour (or red, or dimmed), with an
// optional symbol before its title, in the colours of the palette in use.
enum class CanvasTextTone { accent, danger, secondary };
QAbstractButton* canvasTextButton(const QString& title, CanvasTextTone tone, QWidget* parent = nullptr,
                                  const QString& symbol = {});

// A caption in small, secondary capitals ("RECENT", "TEAMS").
QLabel* canvasCaption(const QString& text, QWidget* parent = nullptr);

// Text in the dimmed label colour of the palette in use.
void dimLabel(QLabel* label);

} // namespace mirovanti
