#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace mirovanti {

// A column of the session pane: a top and a bottom slot inside the column's
// padding, each holding an open panel or a pile of closed cards. Piles keep
// their height (their cards' margins reach into the padding); panels share
// the height left, each at most half of it when asked, and the flexible
// space between the slots takes the rest.
class HarnessPanelColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 8;

    struct Slot {
        enum class Kind { none, pile, panel };
        QWidget* widget = nullptr;
        Kind kind = Kind::none;
        bool halfHeight = false; // a panel at most (height − 8) / 2 high
    };

    explicit HarnessPanelColumn(QMargins padding, QWidget* parent = nullptr);

    // Replaces both slots; the column owns the widgets.
    void setSlots(Slot top, bool spacer, Slot bottom);
    QWidget* top() const { return m_top.widget; }
    QWidget* bottom() const { return m_bottom.widget; }
    bool hasSpacer() const { return m_spacer; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QMargins m_padding;
    Slot m_top;
    Slot m_bottom;
    bool m_spacer = true;
};

} // namespace mirovanti
