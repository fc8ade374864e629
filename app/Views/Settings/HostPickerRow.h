#pragma once

#include "app/Host/HostRecord.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;

namespace mirovanti {

class HostRegistry;
class SignInSpinner;
class SymbolView;

// The row of a sheet that picks a host: the registry's hosts, and the chosen
// one's connection as a spinner, a green check or a status text, with
// "Connect" while it is neither connected nor connecting.
class HostPickerRow : public QWidget {
public:
    // `name` is the picker's accessible name; `chosen` hears the host picked.
    HostPickerRow(HostRegistry& registry, const QString& name, std::function<void(const QString& id)> chosen,
                  QWidget* parent = nullptr);

    // Only connected hosts can be picked; the one shown may still be another.
    void setOnlyConnectedPickable(bool only) { m_onlyConnected = only; }
    // The first connected host, else the first; none without hosts.
    std::optional<QString> firstChoice() const;
    // Shows the registry's hosts and states with `hostID` chosen.
    void refresh(const std::optional<QString>& hostID);

    QComboBox* picker() const { return m_hosts; }
    ElidedLabel* statusLabel() const { return m_statusText; }
    QAbstractButton* connectButton() const { return m_connect; }
    SymbolView* connectedMark() const { return m_connected; }

private:
    HostRegistry& m_registry;
    std::optional<QString> m_hostID;
    bool m_onlyConnected = false;
    QComboBox* m_hosts;
    SignInSpinner* m_spinner;
    SymbolView* m_connected;
    ElidedLabel* m_statusText;
    QAbstractButton* m_connect;
};

} // namespace mirovanti
