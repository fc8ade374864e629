/*
 * Draws a capsule holding a coloured disc with the profile's initial, the name and a chevron. The
 * constructor builds the parts once, and apply() puts the profile's texts and the palette's
 * colours into them, on construction, on a new profile and on a palette change.
 */
#include "app/Views/BrowserSurface/BrowserProfileChip.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace mirovanti {

namespace {

// The disc behind the profile's initial.
class ProfileInitialDisc : public QWidget {
public:
    using QWidget::QWidget;
    // Setting it does not repaint the disc, so apply() calls update() afterwards.
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

QString BrowserProfileChip::initial(const QString& name)
{
    // Goes by whole code points, so a character outside the basic plane, such as an emoji, is not
    // cut in half. " anna" gives "A"; an empty or blank name gives an empty string.
    for (const char32_t c : name.toUcs4()) {
        if (c == U' ' || c == U'\t')
            continue;
        return QString::fromUcs4(&c, 1).toUpper();
    }
    return {};
}

BrowserProfileChip::BrowserProfileChip(const BrowserProfile& profile, QWidget* parent)
    : QWidget(parent)
    , m_profile(profile)
    , m_badge(new ProfileInitialDisc(this))
    , m_initial(new QLabel(m_badge))
    , m_name(new QLabel(this))
    , m_chevron(new SymbolView(QStringLiteral("chevron.down"), 8, this))
{
    // Mouse events pass through to the widget beneath, so the chip itself never handles a click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 8, 3);
    row->setSpacing(6);
    m_badge->setFixedSize(20, 20);
    auto* disc = new QHBoxLayout(m_badge);
    disc->setContentsMargins(0, 0, 0, 0);
    m_initial->setAlignment(Qt::AlignCenter);
    // Markup characters in a name are shown as they are, not read as rich text.
    m_initial->setTextFormat(Qt::PlainText);
    m_initial->setFont(systemFont(10, QFont::Bold));
    QPalette white = m_initial->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_initial->setPalette(white);
    disc->addWidget(m_initial);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(systemFont(11.5));
    row->addWidget(m_badge);
    row->addWidget(m_name);
    row->addWidget(m_chevron);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    apply();
}

void BrowserProfileChip::setProfile(const BrowserProfile& profile)
{
    if (profile == m_profile)
        return;
    m_profile = profile;
    apply();
}

void BrowserProfileChip::apply()
{
    // The cast holds because the constructor always creates m_badge as this type.
    static_cast<ProfileInitialDisc*>(m_badge)->fill = systemColor(m_profile.tint, palette());
    m_badge->update();
    m_initial->setText(initial(m_profile.name));
    m_name->setText(m_profile.name);
    m_chevron->setTint(withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
    // A new name changes the width the chip needs, so it resizes itself to its hint.
    adjustSize();
}

void BrowserProfileChip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours were worked out from the old palette, so they have to be computed again.
    if (event->type() == QEvent::PaletteChange)
        apply();
}

void BrowserProfileChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
    // A radius of half the height makes the ends full half circles.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

} // namespace mirovanti
