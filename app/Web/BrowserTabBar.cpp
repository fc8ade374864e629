#include "app/Web/BrowserTabBar.h"

#include "app/Style/Symbols.h"
#include "app/Widgets/WorkspaceTabButton.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QUrl>

namespace mirovanti {

BrowserTabBar::BrowserTabBar(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(10, 6, 10, 4);
    m_row->setSpacing(4);
}

QString BrowserTabBar::title(const BrowserTab& tab)
{
    const QString host = QUrl::fromUserInput(tab.address).host();
    if (!host.isEmpty())
        return host;
    return tab.address.isEmpty() ? QStringLiteral("New Tab") : tab.address;
}

void BrowserTabBar::setTabs(const std::vector<BrowserTab>& tabs, const std::optional<QUuid>& selected)
{
    // Rebuilt from a click on one of them: the old buttons go once it returns.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const BrowserTab& tab : tabs) {
        auto* button = new WorkspaceTabButton(title(tab), this);
        button->setChecked(tab.id == selected);
        connect(button, &QAbstractButton::clicked, this, [this, id = tab.id] {
            if (onSelect)
                onSelect(id);
        });
        auto* close = new QToolButton(this);
        close->setIcon(symbolIcon(QStringLiteral("xmark")));
        close->setIconSize(QSize(8, 8));
        close->setAutoRaise(true);
        close->setToolTip(QStringLiteral("Close Tab"));
        connect(close, &QToolButton::clicked, this, [this, id = tab.id] {
            if (onClose)
                onClose(id);
        });
        m_row->addWidget(button);
        m_row->addWidget(close);
        button->show();
        close->show();
    }
    auto* add = new QToolButton(this);
    add->setIcon(symbolIcon(QStringLiteral("plus")));
    add->setIconSize(QSize(10, 10));
    add->setAutoRaise(true);
    add->setToolTip(QStringLiteral("New Tab"));
    connect(add, &QToolButton::clicked, this, [this] {
        if (onNewTab)
            onNewTab();
    });
    m_row->addWidget(add);
    add->show();
    m_row->addStretch();
}

} // namespace mirovanti
