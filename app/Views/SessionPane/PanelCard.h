#pragma once

// The closed form of a side panel: a small square tile with the panel's
// symbol and label, a badge, a tooltip and an open action; and the piles
// and strips the session pane lays such tiles out in.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace mirovanti {

// The identity of a card: the side panels use their panel's raw value as id.
struct PanelFace {
    QString id;
    QString icon;
    QString label;
    friend bool operator==(const PanelFace&, const PanelFace&) = default;
};

// Which card is under the pointer, so a pile can raise it. Main thread only.
class PanelHover : public QObject {
    Q_OBJECT
public:
    static PanelHover& shared();

    const std::optional<QString>& hovered() const { return m_hovered; }
    // The pointer entered (`over`) or left the card `id`. A leave clears
    // only the card's own claim, so a neighbour that was entered first keeps it.
    void set(const QString& id, bool over);

Q_SIGNALS:
    void hoveredChanged();

private:
    std::optional<QString> m_hovered;
};

class PanelCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 64;
    // Room around the tile for its lift, tilt and shadow; the widget is the
    // tile plus this on every side, and only the tile's shape takes the pointer.
    static constexpr int margin = 10;
    // The property a pile sets on its cards (degrees); a card reads it from
    // itself or the nearest ancestor that has it.
    static constexpr const char* tiltProperty = "panelTilt";
    // The property a strip sets on its cards to draw them smaller (1 their full size).
    static constexpr const char* scaleProperty = "panelScale";

    struct Values {
        PanelFace face;
        QColor tint;
        std::optional<int> count;
        std::optional<QColor> dot;
        QString help;
        std::function<void()> open;
    };

    explicit PanelCard(Values values, QWidget* parent = nullptr);
    ~PanelCard() override;

    const PanelFace& face() const { return m_values.face; }
    const Values& values() const { return m_values; }
    // A new count and dot, for a card that stays while what it counts changes.
    void setBadge(std::optional<int> count, std::optional<QColor> dot);
    bool isHovering() const { return m_hovering; }
    // 0 at rest, 1 hovered; between while the change animates.
    qreal hoverProgress() const { return m_progress; }
    qreal tilt() const;
    qreal scale() const;
    // The badge's number, as drawn; empty when none shows.
    QString countText() const;
    // Whether the label is too wide for its area and fades out at its end.
    bool labelFades() const;
    // The tile in widget coordinates, as drawn now (lifted and tilted).
    QPainterPath tileShape() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void setHovering(bool hovering);
    QTransform tileTransform(qreal progress) const;
    void updateMask();

    Values m_values;
    QFont m_labelFont;
    bool m_hovering = false;
    qreal m_progress = 0;
    QVariantAnimation* m_animation;
};

// Cards side by side with their bottom edges aligned, at the leading edge
// or pushed to the trailing one. A pile sets them 6 points apart and fans
// them from −5 to +5 degrees, bringing the hovered one to the front; a strip
// sets them 3 points apart, upright.
class PanelPile : public QWidget {
    Q_OBJECT
public:
    enum class Form { pile, strip };

    PanelPile(std::vector<PanelCard*> cards, bool trailing, Form form = Form::pile, QWidget* parent = nullptr);
    ~PanelPile() override;

    // The cards still there, in order.
    std::vector<PanelCard*> cards() const;
    // The fan angle of card `index` of `count`.
    static qreal tiltAt(int index, int count);
    // The tile of card `index` in the pile's coordinates.
    QRect tileRect(int index) const;
    // Draws the cards at `scale` of their size, as a short pane's strips do.
    void setScale(qreal scale);
    int tileSide() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int step() const;
    void place();
    void restack();

    std::vector<QPointer<PanelCard>> m_cards;
    bool m_trailing;
    Form m_form;
    qreal m_scale = 1;
};

} // namespace mirovanti
