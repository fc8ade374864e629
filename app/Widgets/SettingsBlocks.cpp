/*
 * Supplies the building blocks of settings pages: labels, hairlines, a scrolling form and the
 * cards, rows and groups that go into it. A form stacks sections, a card stacks content edge to
 * edge in a painted box, and a group wraps one untitled card with padding, a header and a footer.
 * Text passes through settingsLabel, so fonts, secondary colour and plain-text display are decided
 * in one place. Many widgets are created without a parent and get one when a layout takes them in.
 */
#include "app/Widgets/SettingsBlocks.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Titles, headers and footers stand 4 in from the box's edges.
QWidget* insetBy4(QWidget* content)
{
    content->setContentsMargins(4, 0, 4, 0);
    return content;
}

// Label, a flexible space of at least 12, then the control, 16 apart: the
// control at the trailing edge at least 44 from the label.
QWidget* trailingControlRow(const QString& label, QWidget* control)
{
    // Has no parent yet: the caller must put the row into a layout or otherwise own it. The
    // control becomes the row's child through the layout.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* title = settingsLabel(label, 13, QFont::Normal, false);
    title->setWordWrap(true);
    // The stretch of 1 gives the label all spare width, which pushes the control to the trailing
    // edge and lets a long label wrap.
    layout->addWidget(title, 1);
    layout->addSpacing(16 + 12 + 16);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

QLabel* settingsLabel(const QString& text, qreal size, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names from outside (phones, computers, accounts) are shown as written, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size, weight));
    // Secondary text uses a palette role, not a stored colour, and so follows palette changes.
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QString plainTooltip(const QString& text)
{
    // Tooltips guess whether a text is markup. One that would pass for it is escaped and wrapped
    // as rich text, so its angle brackets appear literally; other text is returned untouched.
    return Qt::mightBeRichText(text) ? QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>") : text;
}

QLabel* settingsCaption(const QString& text, QWidget* parent)
{
    QLabel* caption = settingsLabel(text, 10, QFont::Normal, true, parent);
    caption->setWordWrap(true);
    return caption;
}

SettingsLine::SettingsLine(Qt::Orientation orientation, qreal opacity, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity)
{
    // The line is fixed at 1 across its direction and expands along it, so a layout can stretch
    // its length but not its thickness.
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void SettingsLine::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), m_opacity));
}

SettingsForm::SettingsForm(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so wrapping texts reflow when the form is resized;
    // this matters because the horizontal scroll bar is off.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(24, 20, 24, 20);
    m_sections->setSpacing(20);
    // Takes up the height left below the sections, which keeps them at the top with their natural
    // heights. addSection relies on this being the last item.
    m_sections->addStretch(1);
    setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on; the panel's surface shows through
}

void SettingsForm::addSection(QWidget* section)
{
    // Inserts ahead of the closing stretch. In an empty form the count is 1 and the section goes
    // to 0; with two sections it is 3 and the next goes to 2.
    m_sections->insertWidget(m_sections->count() - 1, section);
}

SettingsCardBox::SettingsCardBox(QWidget* parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // With no margins or spacing, rows touch each other and their separators reach the box's
    // edges; padding is left to the content.
    m_layout->setSpacing(0);
}

void SettingsCardBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half the pen's width, so the border is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09), 1));
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.035));
    painter.drawRoundedRect(box, 10, 10);
}

SettingsCard::SettingsCard(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    // Without a title there is no label and no gap of 7, and the box starts at the very top.
    if (!title.isEmpty())
        layout->addWidget(insetBy4(settingsLabel(title, 12, QFont::DemiBold, true)));
    m_box = new SettingsCardBox;
    layout->addWidget(m_box);
}

void SettingsCard::addWidget(QWidget* content) { m_box->contentLayout()->addWidget(content); }

// The padded row and its separator are separate items in an outer layout without margins, so the
// line spans the full width while the text stays 16 in. The control must not be null, as its
// accessible name is read here.
SettingsRow::SettingsRow(const QString& title, const QString& detail, bool last, QWidget* control, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 11, 16, 11);
    row->setSpacing(16);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    // The title stays on one line and so sets a minimum width for the row; only the detail wraps.
    text->addWidget(settingsLabel(title, 13, QFont::Normal, false));
    if (!detail.isEmpty()) {
        QLabel* detailLabel = settingsLabel(detail, 11.5, QFont::Normal, true);
        detailLabel->setWordWrap(true);
        text->addWidget(detailLabel);
    }
    row->addLayout(text, 1);
    // A name the control already has is kept; otherwise the title is what a screen reader
    // announces.
    control->setAccessibleName(control->accessibleName().isEmpty() ? title : control->accessibleName());
    row->addWidget(control, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    // The last row has no separator, which would otherwise double the box's bottom border.
    if (!last)
        layout->addWidget(new SettingsLine(Qt::Horizontal, 0.05));
}

SettingsGroup::SettingsGroup(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    if (!header.isEmpty())
        layout->addWidget(insetBy4(settingsLabel(header, 12, QFont::DemiBold, true)));
    // The card gets no title, since the group places its header itself. A single padded widget
    // fills the card, and addWidget puts content into that widget's layout, 12 apart.
    auto* card = new SettingsCard;
    auto* content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(16, 16, 16, 16);
    m_content->setSpacing(12);
    card->addWidget(content);
    layout->addWidget(card);
    if (!footer.isEmpty()) {
        QLabel* footerLabel = settingsLabel(footer, 11.5, QFont::Normal, true);
        footerLabel->setWordWrap(true);
        layout->addWidget(insetBy4(footerLabel));
    }
}

void SettingsGroup::addWidget(QWidget* content) { m_content->addWidget(content); }

SwitchButton* SettingsGroup::addToggle(const QString& label)
{
    auto* toggle = new SwitchButton(label);
    // Returns the switch, not its row, so the caller can set and connect it; the row belongs to
    // the group.
    addWidget(toggleRow(label, toggle));
    return toggle;
}

QWidget* SettingsGroup::addLabeled(const QString& label, QWidget* value)
{
    QWidget* row = labeledRow(label, value);
    addWidget(row);
    // Returns the whole row, so that hiding it takes the label away together with the value.
    return row;
}

QWidget* SettingsGroup::toggleRow(const QString& label, SwitchButton* toggle)
{
    // Replaces whatever accessible name the switch had, unlike labeledRow, which keeps an existing
    // one.
    toggle->setAccessibleName(label);
    return trailingControlRow(label, toggle);
}

QWidget* SettingsGroup::labeledRow(const QString& label, QWidget* value)
{
    // A value that already names itself keeps that name; only an unnamed one takes the label's
    // text.
    if (value->accessibleName().isEmpty())
        value->setAccessibleName(label);
    return trailingControlRow(label, value);
}

} // namespace mirovanti
