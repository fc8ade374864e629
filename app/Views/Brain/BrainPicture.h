#pragma once

#include "app/Brain/BrainMapLayout.h"

#include <QImage>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class BrainRegionTexture;
class BrainResources;

// The brain picture of the map, fitted to the widget: each region tinted in
// its colour over its glow, the regions added to each other as one group, and
// the seams along their edges about 0.9 points wide at any size. Everything
// it draws is made when size, colour or a region's state changes; its paint
// only paints. It takes no pointer events: the map handles them above it.
class BrainPicture : public QWidget {
    Q_OBJECT
public:
    explicit BrainPicture(std::shared_ptr<const BrainResources> resources, QWidget* parent = nullptr);
    ~BrainPicture() override;

    const BrainResources& resources() const { return *m_resources; }
    BrainMapLayout layout() const { return BrainMapLayout {QSizeF(size())}; }

    void setColor(ThreadKind kind, const QColor& color);
    void setHovered(std::optional<ThreadKind> kind);
    void setTicket(ThreadKind kind, int ticket);
    // The regions breathe only while the window is active and the picture shown.
    void setWindowActive(bool active);
    // Defaults to the desktop's setting.
    void setReduceMotion(bool reduce);

    // The drawn regions, in file order.
    const std::vector<BrainRegionTexture*>& textures() const { return m_textures; }
    BrainRegionTexture* texture(ThreadKind kind) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void relayout();

    std::shared_ptr<const BrainResources> m_resources;
    std::vector<BrainRegionTexture*> m_textures;
    std::map<ThreadKind, QColor> m_colors;
    std::map<ThreadKind, int> m_tickets;
    std::optional<ThreadKind> m_hovered;
    bool m_windowActive = false;
    bool m_reduceMotion;
    QImage m_group;               // the regions composited together
    std::vector<QImage> m_seams;  // per texture, sized to its frame
};

} // namespace mirovanti
