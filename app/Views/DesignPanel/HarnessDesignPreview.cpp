#include "app/Views/DesignPanel/HarnessDesignPreview.h"

#include "app/Style/SystemStyle.h"
#include "core/Design/DesignArtboards.h"
#include "core/System/FileWatch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace mirovanti {

DesignArtboardList::DesignArtboardList(const QString& root, QObject* parent)
    : QObject(parent)
    , m_root(root)
    , m_artboards(list(root))
{
    try {
        // The handler runs on the watch's thread: the list is read again on this one.
        m_watch = std::make_unique<FileWatch>(root + QStringLiteral("/artboards"),
                                              [self = QPointer(this)](FileWatch::Changes) {
                                                  QMetaObject::invokeMethod(
                                                      qApp, [self] {
                                                          if (self)
                                                              self->reread();
                                                      },
                                                      Qt::QueuedConnection);
                                              });
    } catch (const std::exception&) {
        // No artboards folder yet: nothing to follow.
    }
}

DesignArtboardList::~DesignArtboardList() = default;

QStringList DesignArtboardList::list(const QString& root)
{
    QStringList names;
    for (const QString& path : DesignArtboards::list(root))
        names << DesignArtboards::name(path);
    return names;
}

void DesignArtboardList::reread()
{
    const QStringList now = list(m_root);
    if (now == m_artboards)
        return;
    m_artboards = now;
    Q_EMIT changed();
}

HarnessDesignPreview::HarnessDesignPreview(const QString& root, DesignDevice device, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_device(device)
    , m_list(new DesignArtboardList(root, this))
{
    connect(m_list, &DesignArtboardList::changed, this, [this] {
        if (m_artboard && !m_list->artboards().contains(*m_artboard))
            m_artboard.reset();
        update();
    });
}

QSizeF HarnessDesignPreview::cardSize() const
{
    // The design's device gives the cards their shape.
    if (m_device == DesignDevice::phone)
        return {78, 160};
    if (m_device == DesignDevice::tablet)
        return {132, 100};
    return {168, 105};
}

QList<QRectF> HarnessDesignPreview::cardRects() const
{
    QList<QRectF> rects;
    const QSizeF card = cardSize();
    const qreal gap = 14;
    const qreal top = 34;
    const int columns = std::max(1, int((width() - 2 * gap + gap) / (card.width() + gap)));
    for (int index = 0; index < m_list->artboards().size(); ++index) {
        const int row = index / columns;
        const int column = index % columns;
        rects << QRectF(gap + column * (card.width() + gap), top + row * (card.height() + 22 + gap), card.width(),
                        card.height());
    }
    return rects;
}

void HarnessDesignPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    const QStringList& names = m_list->artboards();
    painter.setFont(systemFont(10.5));
    painter.setPen(secondary);
    painter.drawText(QRectF(14, 8, width() - 28, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     names.isEmpty() ? QStringLiteral("No artboards yet")
                                     : QStringLiteral("%1 artboard%2 · %3")
                                           .arg(names.size())
                                           .arg(names.size() == 1 ? "" : "s", m_device.rawValue()));
    const QList<QRectF> rects = cardRects();
    for (int index = 0; index < rects.size(); ++index) {
        const QRectF card = rects[index];
        const bool selected = m_artboard == names[index];
        painter.setPen(QPen(selected ? systemColor(TintColor::blue, palette()) : withOpacity(primary, 0.12),
                            selected ? 2 : 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, 8, 8);
        painter.setPen(primary);
        painter.setFont(systemFont(10.5, QFont::Medium));
        painter.drawText(QRectF(card.left(), card.bottom() + 4, card.width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(names[index], Qt::ElideRight, int(card.width())));
    }
}

void HarnessDesignPreview::mousePressEvent(QMouseEvent* event)
{
    const QList<QRectF> rects = cardRects();
    for (int index = 0; index < rects.size(); ++index)
        if (rects[index].contains(event->position())) {
            m_artboard = m_list->artboards()[index];
            update();
            return;
        }
    QWidget::mousePressEvent(event);
}

} // namespace mirovanti
