#include "app/Design/DesignPagePill.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignPages.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace mirovanti {

DesignPagePill::DesignPagePill(std::function<void(const QString&)> select, std::function<void()> reload, QWidget* parent)
    : QWidget(parent)
    , m_select(std::move(select))
    , m_reload(new SymbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload preview"), 22, 13, this))
    , m_page(new QToolButton(this))
    , m_menu(new QMenu(this))
{
    m_reload->setToolTip(QStringLiteral("Reload preview and restart animations"));
    connect(m_reload, &QAbstractButton::clicked, this, [reload = std::move(reload)] { reload(); });
    m_page->setToolTip(QStringLiteral("Choose a page"));
    m_page->setAutoRaise(true);
    m_page->setFont(systemFont(12, QFont::Medium));
    m_page->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Opened by hand rather than as the button's own menu, which would crowd the name with an arrow.
    connect(m_page, &QToolButton::clicked, this,
            [this] { m_menu->popup(m_page->mapToGlobal(QPoint(0, m_page->height()))); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 8, 2);
    row->setSpacing(2);
    row->addWidget(m_reload);
    row->addWidget(m_page);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DesignPagePill::setPages(const QString& root, const QStringList& artboards, const std::optional<QString>& current)
{
    QStringList paths;
    for (const QString& name : artboards)
        paths << DesignArtboards::folder + u'/' + name + QStringLiteral(".tsx");
    const std::vector<DesignPage> pages = DesignPages::pages(root, paths);
    QString name = QStringLiteral("No pages");
    if (current) {
        name = *current;
        for (const DesignPage& page : pages)
            if (DesignArtboards::name(page.artboard) == *current)
                name = page.name;
    }
    m_page->setText(name);
    m_page->setAccessibleName(QStringLiteral("Page: ") + name);
    m_page->setEnabled(!artboards.isEmpty());
    m_menu->clear();
    for (const DesignPage& page : pages) {
        QAction* action = m_menu->addAction(page.name);
        const QString artboard = DesignArtboards::name(page.artboard);
        action->setCheckable(true);
        action->setChecked(current == artboard);
        connect(action, &QAction::triggered, this, [this, artboard] { m_select(artboard); });
    }
}

QString DesignPagePill::pageName() const
{
    return m_page->text();
}

void DesignPagePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.10), 1));
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace mirovanti
