#include "app/Views/Settings/HostUpdateViews.h"

#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

HostUpdateStatus::HostUpdateStatus(std::optional<QString> version, const QString& message, bool canUpdate,
                                   std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    m_version = settingsLabel(version ? QStringLiteral("Hostd ") + *version : QString(), 11, QFont::Normal, false, this);
    m_version->setVisible(version.has_value());
    m_message = settingsLabel(message, 11, QFont::Normal, true, this);
    m_message->setWordWrap(true);
    lines->addWidget(m_version);
    lines->addWidget(m_message);
    row->addLayout(lines, 1);
    m_update = new ActionButton(QStringLiteral("Update Host…"), ActionButton::Size::small, this);
    m_update->setVisible(canUpdate);
    connect(m_update, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    row->addWidget(m_update, 0, Qt::AlignVCenter);
}

} // namespace mirovanti
