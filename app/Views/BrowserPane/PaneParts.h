#pragma once

// Small pieces shared by the browser pane's views.

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace mirovanti {

enum class LabelLevel;

// A 1-point separator line across its width.
class PaneDivider : public QWidget {
public:
    explicit PaneDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The floating look over a page: the app surface, edged inside in the
// primary colour at 10 %; a capsule, or a rounded rectangle of `radius`.
class FloatingSurface : public QWidget {
public:
    explicit FloatingSurface(qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius; // < 0: a capsule
};

// A label for text from pages and other browsers: always plain, one line
// when asked, cut with an ellipsis where `mode` says.
class PlainLabel : public QLabel {
public:
    PlainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    void setElideMode(Qt::TextElideMode mode);
    // Its text in a label colour of the scheme shown, light or dark.
    void setLevel(LabelLevel level);
    QSize minimumSizeHint() const override;
    // Wrapped, it keeps to one line while that fits its maximum width and
    // wraps at that width beyond, whatever width the layout measures it at.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();
    void tint();

    QString m_full;
    Qt::TextElideMode m_mode = Qt::ElideNone;
    std::optional<LabelLevel> m_level;
};

// The pane's button form: a symbol at 11 points, semibold, in a 24-point
// square; the tint when highlighted, else secondary, tertiary when disabled.
class NavButton : public QAbstractButton {
public:
    NavButton(const QString& symbol, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }
    void setHighlight(const std::optional<QColor>& tint);
    // Drawn in the tertiary colour though it still takes clicks.
    void setDimmed(bool dimmed);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    std::optional<QColor> m_highlight;
    bool m_dimmed = false;
};

// The downloads button: a ring over it shows the running downloads' progress.
class RingButton : public NavButton {
public:
    using NavButton::NavButton;

    void setRing(const std::optional<double>& fraction, const QColor& tint);
    const std::optional<double>& ring() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> m_ring;
    QColor m_tint;
};

// The address bar's capsule: brighter, and edged in the tint, while focused.
class AddressCapsule : public QWidget {
public:
    explicit AddressCapsule(QWidget* parent = nullptr);

    void setFocused(bool focused, const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_focused = false;
    QColor m_tint;
};

// The page's address while it is not edited: the host, then the rest dimmed.
class AddressDisplay : public QAbstractButton {
public:
    explicit AddressDisplay(QWidget* parent = nullptr);

    void setAddress(const QString& host, const QString& rest);
    const QString& host() const { return m_host; }
    const QString& rest() const { return m_rest; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_host;
    QString m_rest;
    QString m_shownHost;
    QString m_shownRest;
    int m_hostWidth = 0;
};

// A small capsule of text that opens a menu: the zoom indicator.
class CapsuleMenuButton : public QAbstractButton {
public:
    explicit CapsuleMenuButton(QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The thin line of load progress, in the tint.
class ProgressLine : public QWidget {
public:
    explicit ProgressLine(QWidget* parent = nullptr);

    void setProgress(double progress, const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0;
    double m_shown = 0;
    QColor m_tint;
    QVariantAnimation* m_animation;
};

} // namespace mirovanti
