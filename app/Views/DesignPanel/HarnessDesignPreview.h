#pragma once

#include "app/Design/DesignArtboardList.h"
#include "core/Design/DesignDevice.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace mirovanti {

class DesignLivePreview;

// One design folder's preview: the live preview pane over its artboards,
// first on the device the design is made for, one of them selected and
// reduced motion off while the preview exists.
class HarnessDesignPreview : public QWidget {
    Q_OBJECT
public:
    HarnessDesignPreview(const QString& root, DesignDevice device, QWidget* parent = nullptr);

    const QString& root() const { return m_root; }
    DesignArtboardList& list() const { return *m_list; }
    const std::optional<QString>& artboard() const { return m_artboard; }
    bool reducedMotion() const { return m_reducedMotion; }
    DesignLivePreview* live() const { return m_live; }

private:
    void noteArtboards() const;

    QString m_root;
    DesignArtboardList* m_list;
    std::optional<QString> m_artboard;
    bool m_reducedMotion = false;
    DesignLivePreview* m_live;
};

} // namespace mirovanti
