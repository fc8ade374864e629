#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

class QLabel;

namespace mirovanti {

class ActivityMarkView;
class SymbolButton;
class SymbolView;

// One tab of a browser's tab bar: the agent's badge, a spinner or the tab's
// symbol, the caption and a close button that shows under the pointer (and
// on the selected tab) without changing the chip's width.
class BrowserTabChip : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString title;
        QString tooltip;
        QColor tint;
        bool isSelected = false;
        bool isLoading = false;
        std::optional<QString> agent;
        bool isPrivate = false;
        bool isCompact = false;
        bool operator==(const Look&) const = default;
    };

    explicit BrowserTabChip(QWidget* parent = nullptr);

    std::function<void()> onClose;
    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    bool isHovering() const { return m_hovering; }

    // What it shows, for tests.
    QWidget* agentBadge() const;
    // "spinner", "eyeglasses", "globe", or empty for no status symbol.
    QString statusSymbol() const;
    QLabel* caption() const { return m_caption; }
    SymbolButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override {}

private:
    void apply();

    Look m_look;
    bool m_hovering = false;
    QWidget* m_badge;
    SymbolView* m_badgeSymbol;
    QLabel* m_badgeName;
    ActivityMarkView* m_spinner;
    SymbolView* m_symbol;
    QLabel* m_caption;
    SymbolButton* m_close = nullptr;
};

} // namespace mirovanti
