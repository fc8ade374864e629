#include "app/Views/Account/AccountLinkApproval.h"

#include "app/Remote/PhoneLinkApprovals.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/WorkingRing.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirovanti {

AccountLinkApproval::AccountLinkApproval(AccountLinks& links, const LinkRequest& link, PhoneLinkApprovals& model,
                                         QWidget* parent)
    : QWidget(parent)
    , m_links(links)
    , m_link(link)
    , m_model(model)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    m_title = settingsLabel(QString(), 13, QFont::DemiBold, false, this);
    m_title->setWordWrap(true);
    text->addWidget(m_title);
    m_email = settingsLabel(link.email, 11.5, QFont::Normal, true, this);
    text->addWidget(m_email);
    m_expiry = settingsLabel(QString(), 11.5, QFont::Normal, true, this);
    text->addWidget(m_expiry);
    m_error = settingsLabel(QString(), 11.5, QFont::Normal, false, this);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, palette()));
    m_error->setPalette(red);
    text->addWidget(m_error);
    row->addLayout(text, 1);
    m_progress = new WorkingRing(Brand::accent, 14, 1.6, this);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    auto* retry = new ActionButton(QStringLiteral("Retry"), ActionButton::Size::regular, this);
    connect(retry, &QAbstractButton::clicked, this,
            [this] { m_model.decide({PhoneLinkApprovals::localSource, m_link.id}, true); });
    m_retry = retry;
    row->addWidget(m_retry, 0, Qt::AlignVCenter);

    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &AccountLinkApproval::refresh);
    connect(&m_model, &PhoneLinkApprovals::changed, this, &AccountLinkApproval::refresh);
    connect(&m_links, &AccountLinks::changed, this, &AccountLinkApproval::refresh);
    refresh();
}

std::optional<QString> AccountLinkApproval::error() const
{
    const PhoneLinkApprovals::Card* card = m_model.card({PhoneLinkApprovals::localSource, m_link.id});
    return card ? card->error : std::nullopt;
}

QString AccountLinkApproval::title() const
{
    return error() ? QStringLiteral("Couldn’t connect ") + m_link.phoneName
                                    : QStringLiteral("Connecting ") + m_link.phoneName + QStringLiteral("…");
}

double AccountLinkApproval::secondsLeft() const
{
    return std::max(0.0, m_link.expires - QDateTime::currentMSecsSinceEpoch() / 1000.0);
}

QString AccountLinkApproval::expiryText() const
{
    const int left = int(std::floor(secondsLeft()));
    return QStringLiteral("Expires in %1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
}

QAbstractButton* AccountLinkApproval::retryButton() const { return m_retry; }

void AccountLinkApproval::refresh()
{
    const std::optional<QString> error = this->error();
    const bool deciding = m_links.deciding().contains(m_link.id);
    m_title->setText(title());
    m_expiry->setText(expiryText());
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_progress->setVisible(deciding);
    m_retry->setVisible(error.has_value());
    m_retry->setEnabled(!deciding && secondsLeft() > 0);
}

void AccountLinkApproval::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    m_tick->start();
}

void AccountLinkApproval::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_tick->stop();
}

} // namespace mirovanti
