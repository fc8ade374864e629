#include "app/Views/DesignPanel/HarnessDesignPreview.h"

#include "app/Design/DesignLivePreview.h"
#include "app/Diagnostics/Diagnostics.h"
#include "core/Design/DesignArtboards.h"
#include "core/System/FileWatch.h"

#include <QApplication>
#include <QVBoxLayout>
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
    , m_list(new DesignArtboardList(root, this))
{
    m_live = new DesignLivePreview(
        root, m_list->artboards(),
        {[this] { return m_artboard; }, [this](std::optional<QString> artboard) { m_artboard = std::move(artboard); }},
        {[this] { return m_reducedMotion; }, [this](bool on) { m_reducedMotion = on; }}, device, {}, nullptr, nullptr,
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_live);
    connect(m_list, &DesignArtboardList::changed, this, [this] {
        m_live->setArtboards(m_list->artboards());
        noteArtboards();
    });
    noteArtboards();
}

void HarnessDesignPreview::noteArtboards() const
{
    // What the pane offers, for the end-to-end runs.
    Diagnostics::note(QStringLiteral("designPreview"), m_live->artboards().join(QStringLiteral(", ")));
}

} // namespace mirovanti
