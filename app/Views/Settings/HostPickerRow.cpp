/*
 * Builds the one-line host picker and keeps it in step with the registry. The constructor creates
 * the parts once, and refresh() then decides from the chosen id and the registry's states which of
 * them show and what they say. The row subscribes to no registry signal, so its owner has to call
 * refresh() after a change of hosts, states or choice. A pick goes out through the `chosen`
 * callback and does not touch m_hostID; only refresh() stores the id that the Connect button uses.
 */
#include "app/Views/Settings/HostPickerRow.h"

#include "app/Host/HostRegistry.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <cmath>

namespace mirovanti {

HostPickerRow::HostPickerRow(HostRegistry& registry, const QString& name,
                             std::function<void(const QString& id)> chosen, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_hosts = new QComboBox(this);
    m_hosts->setAccessibleName(name);
    m_hosts->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes only from the person's own choice, so the setCurrentIndex() in refresh()
    // cannot call `chosen` and start a loop.
    connect(m_hosts, &QComboBox::activated, this, [this, chosen = std::move(chosen)](int index) {
        if (index >= 0)
            chosen(m_hosts->itemData(index).toString());
    });
    row->addWidget(m_hosts);
    m_spinner = new SignInSpinner(this);
    m_connected = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, this);
    // A widget that lets mouse events through gets no hover, and then its tooltip would never
    // appear.
    m_connected->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_connected->setToolTip(QStringLiteral("Connected"));
    // One line, cut with "…" at the width it gets, never mid-word at an edge.
    m_statusText = new ElidedLabel(Qt::ElideRight, this);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setFont(systemFont(11));
    m_statusText->setForegroundRole(QPalette::PlaceholderText);
    m_statusText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A first floor only; refresh() sets the minimum again to suit the text shown.
    m_statusText->setMinimumWidth(40);
    m_connect = new ActionButton(QStringLiteral("Connect"), ActionButton::Size::small, this);
    // The id is read at the time of the click, so the button follows the latest refresh() without
    // being connected again.
    connect(m_connect, &QAbstractButton::clicked, this, [this] {
        if (m_hostID)
            m_registry.connectHost(*m_hostID);
    });
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_connected, 0, Qt::AlignVCenter);
    row->addWidget(m_statusText, 1, Qt::AlignVCenter);
    row->addWidget(m_connect, 0, Qt::AlignVCenter);
}

std::optional<QString> HostPickerRow::firstChoice() const
{
    const std::vector<HostRecord>& hosts = m_registry.hosts;
    if (hosts.empty())
        return std::nullopt;
    const auto connected = std::find_if(hosts.begin(), hosts.end(), [this](const HostRecord& host) {
        return m_registry.states.value(host.id).kind == HostConnectionState::Kind::connected;
    });
    // With A failed, B connected and C connected this gives B; with none connected it gives A, the
    // front of the list.
    return (connected != hosts.end() ? *connected : hosts.front()).id;
}

void HostPickerRow::refresh(const std::optional<QString>& hostID)
{
    using Kind = HostConnectionState::Kind;
    m_hostID = hostID;
    const std::vector<HostRecord>& hosts = m_registry.hosts;
    // Made again only when the list changed, so an open picker stays open while states change.
    bool sameHosts = m_hosts->count() == int(hosts.size());
    // Id and name are compared position by position, so a rename or a reorder rebuilds the list
    // even when the count is the same.
    for (int i = 0; sameHosts && i < m_hosts->count(); ++i)
        sameHosts = m_hosts->itemData(i).toString() == hosts[size_t(i)].id
            && m_hosts->itemText(i) == hosts[size_t(i)].displayName;
    if (!sameHosts) {
        m_hosts->clear();
        for (const HostRecord& host : hosts)
            m_hosts->addItem(host.displayName, host.id);
    }
    // The rows match `hosts` index for index here because the list was brought in step just above.
    // Disabling an item stops the person from picking it, while setCurrentIndex() can still show
    // it.
    if (m_onlyConnected)
        if (auto* model = qobject_cast<QStandardItemModel*>(m_hosts->model()))
            for (int i = 0; i < model->rowCount(); ++i)
                if (QStandardItem* item = model->item(i))
                    item->setEnabled(m_registry.states.value(hosts[size_t(i)].id).kind == Kind::connected);
    // findData() gives -1 for an id the list lacks, which leaves the picker blank just as having
    // no id does.
    m_hosts->setCurrentIndex(m_hostID ? m_hosts->findData(*m_hostID) : -1);

    // Without a host the row reads "Disconnected", but the Connect button stays hidden because it
    // needs an id to act on.
    const Kind state = m_hostID ? m_registry.states.value(*m_hostID).kind : Kind::disconnected;
    m_spinner->setVisible(state == Kind::connecting);
    m_connected->setVisible(state == Kind::connected);
    m_connected->setTint(systemColor(TintColor::green, palette()));
    m_statusText->setVisible(state != Kind::connected);
    const QString failure = m_hostID ? m_registry.states.value(*m_hostID).message : QString();
    const QString status = state == Kind::connecting ? QStringLiteral("Connecting…")
        : state == Kind::failed                      ? QStringLiteral("Failed: ") + failure
                                                     : QStringLiteral("Disconnected");
    m_statusText->setFullText(status);
    m_statusText->setToolTip(state == Kind::failed ? plainTooltip(status) : QString());
    // Only a failure's sentence may be cut (whole in its tooltip); a state's one word never is.
    m_statusText->setMinimumWidth(state == Kind::failed
                                      ? 40
                                      : int(std::ceil(QFontMetricsF(m_statusText->font()).horizontalAdvance(status))) + 2);
    m_connect->setVisible(m_hostID && (state == Kind::disconnected || state == Kind::failed));
}

} // namespace mirovanti
