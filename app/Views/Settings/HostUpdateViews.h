#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace mirovanti {

// One line on a host's daemon updates: "Hostd " and the version when known,
// the status in the secondary colour, and "Update Host…" when offered.
class HostUpdateStatus : public QWidget {
public:
    HostUpdateStatus(std::optional<QString> version, const QString& message, bool canUpdate,
                     std::function<void()> action, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }
    QLabel* messageLabel() const { return m_message; }
    QAbstractButton* updateButton() const { return m_update; }

private:
    QLabel* m_version;
    QLabel* m_message;
    QAbstractButton* m_update;
};

} // namespace mirovanti
