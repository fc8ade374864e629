#include "app/Style/ServiceLogo.h"

#include "app/Style/AppFonts.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

ServiceLogo::ServiceLogo(const QString& slug, const QString& title, int size, QWidget* parent)
    : QWidget(parent)
    , m_slug(slug)
    , m_title(title)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(title);
}

QString ServiceLogo::initials(const QString& title)
{
    QString out;
    for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!word.at(0).isLetterOrNumber())
            continue;
        out += word.at(0).toUpper();
        if (out.size() == 2)
            break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

void ServiceLogo::setDesaturated(bool desaturated)
{
    m_desaturated = desaturated;
    update();
}

void ServiceLogo::paintEvent(QPaintEvent*)
{
    // A hue of the slug's own, deep enough for white letters in both schemes.
    const QByteArray digest = QCryptographicHash::hash(m_slug.toUtf8(), QCryptographicHash::Sha256);
    const QColor fill = QColor::fromHsl(int(quint8(digest[0])) * 360 / 256, m_desaturated ? 0 : 130, 95);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), m_size * 0.22, m_size * 0.22);
    painter.fillPath(tile, fill);
    painter.setPen(Qt::white);
    const QString letters = initials(m_title);
    painter.setFont(systemFont(letters.size() > 1 ? m_size * 0.36 : m_size * 0.46, QFont::DemiBold));
    painter.drawText(rect(), Qt::AlignCenter, letters);
}

} // namespace mirovanti
