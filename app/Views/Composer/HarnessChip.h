#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QAbstractButton>
#include <optional>

namespace mirovanti {

// The capsule chip of the composer's bar that opens a menu: a tinted symbol
// disc or an engine's logo, a label and a chevron. Dimmed when not enabled.
// Compact, where the bar is short of room, it is the disc or logo alone.
class HarnessChip : public QAbstractButton {
    Q_OBJECT
public:
    HarnessChip(QString symbol, QString label, QColor tint, bool isEnabled, std::optional<HarnessProvider> logo,
                QWidget* parent = nullptr);

    void setChipEnabled(bool enabled);
    bool isChipEnabled() const { return m_chipEnabled; }
    const QString& label() const { return m_label; }
    std::optional<HarnessProvider> logo() const { return m_logo; }
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The width with its label, and as its disc alone, compact or not.
    int labelledWidth() const;
    int compactWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_label;
    QColor m_tint;
    bool m_chipEnabled;
    std::optional<HarnessProvider> m_logo;
    bool m_compact = false;
};

// One row of a composer popover: symbol, title, check mark and shortcut.
class ComposerMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    ComposerMenuRow(QString symbol, QString title, std::optional<QString> shortcut, std::optional<bool> isOn,
                    QWidget* parent = nullptr);
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    std::optional<QString> m_shortcut;
    std::optional<bool> m_isOn;
    bool m_hovering = false;
};

} // namespace mirovanti
