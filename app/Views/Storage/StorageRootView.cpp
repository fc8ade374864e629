#include "app/Views/Storage/StorageRootView.h"

#include "app/Storage/StorageStore.h"
#include "app/Style/AppPalette.h"
#include "app/Views/Storage/StorageCleanupSheet.h"
#include "app/Views/Storage/StorageOverviewView.h"

#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

StorageRootView::StorageRootView(StorageStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_overview(new StorageOverviewView(store, this))
{
    setObjectName(QStringLiteral("storageRoot"));
    setWindowTitle(QStringLiteral("Storage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overview);
    connect(&store, &StorageStore::changed, this, &StorageRootView::followPending);
}

StorageCleanupSheet* StorageRootView::sheet() const
{
    return m_sheet;
}

void StorageRootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followPending();
}

void StorageRootView::followPending()
{
    const std::optional<PendingCleanup>& pending = m_store.pending();
    if (m_sheet && (!pending || pending->id != m_sheet->cleanup().id)) {
        // Another cleanup, or none: the sheet of the old one goes.
        m_sheet->disconnect(this);
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    if (!pending || m_sheet || !isVisible())
        return;
    m_sheet = new StorageCleanupSheet(*pending, m_store, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid id = pending->id;
    connect(m_sheet, &QDialog::finished, this, [this, id] {
        if (m_store.pending() && m_store.pending()->id == id)
            m_store.setPending(std::nullopt);
    });
    m_sheet->open();
}

void StorageRootView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
