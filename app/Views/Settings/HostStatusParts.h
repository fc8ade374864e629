#pragma once

// Small parts that show a host's state, shared by the hosts pane and the
// add-remote-project sheet.

#include "app/Host/HostRecord.h"
#include "core/Models/TintColor.h"

#include <QLabel>
#include <QWidget>

namespace mirovanti {

class SignInSpinner;
class SymbolView;

// Plain text in a system colour that follows light and dark.
class TintedLabel : public QLabel {
public:
    TintedLabel(const QString& text, TintColor tint, qreal size, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void colour();
    TintColor m_tint;
};

// A host's connection state as one small mark 16 points wide: a green check,
// a spinner, an orange triangle or a gray dot, with its name as the tooltip.
class HostStateBadge : public QWidget {
public:
    explicit HostStateBadge(QWidget* parent = nullptr);
    void setState(HostConnectionState::Kind state);
    // The symbol shown; empty while the spinner is.
    QString symbol() const;
    bool isSpinning() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void colour();
    HostConnectionState::Kind m_state = HostConnectionState::Kind::disconnected;
    SymbolView* m_symbol;
    SymbolView* m_dot;
    SignInSpinner* m_spinner;
};

} // namespace mirovanti
