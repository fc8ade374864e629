/*
 * Draws the row of page tabs from the page list it was last handed and turns clicks, menu choices
 * and Return into calls of the owner's callbacks. New pages, the start of a rename and its end
 * store their state in members, and then the whole row is thrown away and built again from them.
 * What has to outlive such a rebuild, the id of the page being renamed and the typed draft, is
 * therefore kept outside the widgets.
 */
#include "app/Views/Canvas/BrisentaCanvasPageBar.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Canvas/CanvasButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

namespace {

const char* const tabTip = "Click to open · right-click to rename";

// The rename field's ground: the primary colour at 5 % in a rounded rectangle.
class RenameField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        }
        QLineEdit::paintEvent(event);
    }
};

} // namespace

BrisentaCanvasPageBar::BrisentaCanvasPageBar(QWidget* parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(4);
    rebuild();
}

void BrisentaCanvasPageBar::setPages(const BrisentaPagesDoc& pages, const std::optional<QString>& activePage)
{
    // The canvas view hands over its pages on every refresh. Without this return each of those
    // would replace the rename field while someone is typing in it.
    if (pages.pages == m_pages.pages && activePage == m_active)
        return;
    m_pages = pages;
    m_active = activePage;
    rebuild();
}

CanvasButton* BrisentaCanvasPageBar::tab(const std::optional<QString>& id) const
{
    // "All" carries an empty pageID, so isPage is compared as well to tell it from a page whose id
    // is empty. A page being renamed has a field in place of its tab and gives null.
    for (CanvasButton* tab : m_tabs)
        if (tab->property("pageID").toString() == id.value_or(QString()) && tab->property("isPage").toBool() == id.has_value())
            return tab;
    return nullptr;
}

CanvasButton* BrisentaCanvasPageBar::makeTab(const std::optional<QString>& id, const QString& name)
{
    // Two empty optionals compare equal, so "All" is the selected tab while no page is active.
    const bool selected = m_active == id;
    CanvasButton::Look look;
    look.font = systemFont(11.5, selected ? QFont::DemiBold : QFont::Normal);
    look.padding = QMargins(9, 3, 9, 3);
    look.radius = 6;
    look.foreground = selected ? primaryAt(1) : secondaryAt(1);
    if (selected)
        look.fill = primaryAt(0.10);
    auto* tab = new CanvasButton(look, name, this);
    tab->setProperty("pageID", id.value_or(QString()));
    tab->setProperty("isPage", id.has_value());
    tab->setToolTip(QString::fromUtf8(tabTip));
    connect(tab, &QAbstractButton::clicked, this, [this, id] {
        if (onSelect)
            onSelect(id);
    });
    m_tabs << tab;
    return tab;
}

void BrisentaCanvasPageBar::rebuild()
{
    m_tabs.clear();
    m_field = nullptr;
    // Taking an item out of the layout does not delete its widget, so both are freed here. The
    // widgets wait for deleteLater because a rebuild can run inside a signal of one of them, as
    // when Return ends a rename; hiding them keeps them from showing beside the new row.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_row->addWidget(makeTab(std::nullopt, QStringLiteral("All")));
    for (const BrisentaPage& page : m_pages.pages) {
        if (m_renaming == page.id) {
            auto* field = new RenameField(m_draft, this);
            field->setFrame(false);
            field->setFont(systemFont(11.5));
            field->setFixedWidth(90);
            field->setTextMargins(8, 3, 8, 3);
            field->setAttribute(Qt::WA_MacShowFocusRect, false);
            // Keeps each keystroke, so that a rebuild in the middle of a rename fills the new
            // field with what was typed.
            connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_draft = text; });
            connect(field, &QLineEdit::returnPressed, this, [this, page] {
                // Cleared before the callback, which can come back through setPages into a rebuild
                // that would make the field again. If the name stays as it was, setPages returns
                // early and the rebuild below brings the tab back.
                m_renaming.reset();
                const QString draft = m_draft;
                if (onRename)
                    onRename(page, draft);
                rebuild();
            });
            m_row->addWidget(field);
            m_field = field;
            field->setFocus(Qt::OtherFocusReason);
            continue;
        }
        CanvasButton* tab = makeTab(page.id, page.name);
        tab->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tab, &QWidget::customContextMenuRequested, this, [this, tab, page](const QPoint& at) {
            // popup returns at once, so the menu frees itself when it closes.
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("Rename"), this, [this, page] { startRename(page); });
            menu->addAction(QStringLiteral("Delete page"), this, [this, page] {
                if (onDelete)
                    onDelete(page);
            });
            menu->popup(tab->mapToGlobal(at));
        });
        m_row->addWidget(tab);
    }
    CanvasButton::Look add;
    add.symbol = QStringLiteral("plus");
    add.symbolSize = 9;
    add.size = QSize(20, 20);
    add.foreground = secondaryAt(0.65);
    m_add = new CanvasButton(add, {}, this);
    m_add->setToolTip(QStringLiteral("New page"));
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (onAdd)
            onAdd();
    });
    m_row->addWidget(m_add);
    m_row->addStretch();
}

void BrisentaCanvasPageBar::startRename(const BrisentaPage& page)
{
    // Both are set before the rebuild, which reads them to put a field in place of this page's
    // tab.
    m_draft = page.name;
    m_renaming = page.id;
    rebuild();
}

} // namespace mirovanti
