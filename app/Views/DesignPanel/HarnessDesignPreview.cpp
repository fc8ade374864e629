/*
 * Wraps a live preview pane around the artboards of one design folder. The folder's list hands its
 * names to the pane at the start and again after every change, while the chosen artboard and
 * reduced motion live in this widget.
 */
#include "app/Views/DesignPanel/HarnessDesignPreview.h"

#include "app/Design/DesignLivePreview.h"
#include "app/Diagnostics/Diagnostics.h"
#include "core/Design/DesignArtboards.h"

#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The live preview names artboards without folder and extension.
QStringList artboardNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << DesignArtboards::name(path);
    return names;
}

} // namespace

HarnessDesignPreview::HarnessDesignPreview(const QString& root, DesignDevice device, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_list(new DesignArtboardList(root, this))
{
    // The pane reaches both values through getter and setter pairs that capture this widget, its
    // parent.
    m_live = new DesignLivePreview(
        root, artboardNames(m_list->artboards()),
        {[this] { return m_artboard; }, [this](std::optional<QString> artboard) { m_artboard = std::move(artboard); }},
        {[this] { return m_reducedMotion; }, [this](bool on) { m_reducedMotion = on; }}, device, {}, nullptr, nullptr,
        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_live);
    connect(m_list, &DesignArtboardList::changed, this, [this] {
        // Set before noting, because the note reads the names back from the pane.
        m_live->setArtboards(artboardNames(m_list->artboards()));
        noteArtboards();
    });
    // The signal covers later changes, so the first names are noted here.
    noteArtboards();
}

void HarnessDesignPreview::noteArtboards() const
{
    // What the pane offers, for the end-to-end runs.
    Diagnostics::note(QStringLiteral("designPreview"), m_live->artboards().join(QStringLiteral(", ")));
}

} // namespace mirovanti
