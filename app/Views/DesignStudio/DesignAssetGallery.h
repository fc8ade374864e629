#pragma once

#include "app/Views/DesignStudio/DesignTeamViewParts.h"
#include "core/Design/DesignTeam.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QStackedLayout;

namespace mirovanti {

class DesignTeamImage;
class DesignTeamGrid;
class DesignTeamRunner;

// One image of the gallery: the image, its name and "Assets · model · size";
// a click opens it, dragging offers the drag form of its path.
class DesignAssetCard : public DesignTeamLook::Card {
    Q_OBJECT
public:
    DesignAssetCard(const QString& root, const DesignAsset& asset, QWidget* parent = nullptr);

    const DesignAsset& asset() const { return m_asset; }
    DesignTeamImage* image() const { return m_image; }
    bool isHovered() const { return m_hovered; }
    // The name: the path's last component without its extension.
    static QString name(const QString& path);
    // "Assets · <model label> · <width> × <height>".
    static QString caption(const DesignAsset& asset);

Q_SIGNALS:
    void open();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_root;
    DesignAsset m_asset;
    DesignTeamImage* m_image;
    bool m_hovered = false;
    std::optional<QPoint> m_pressAt;
};

// The sheet of one asset: the image large, its prompt, its path and size,
// "Copy path", "Show in File Manager" and "Close" (also Escape).
class DesignAssetDetail : public QDialog {
public:
    DesignAssetDetail(const QString& root, const DesignAsset& asset, QWidget* parent);
    DesignTeamImage* image() const { return m_image; }

private:
    DesignTeamImage* m_image;
};

// The studio's assets mode: every image the design team made for the
// design, newest first, as a grid of cards; re-read whenever the runner's
// jobs of the design change and each time it comes on screen.
class DesignAssetGallery : public QWidget {
    Q_OBJECT
public:
    DesignAssetGallery(const QString& root, DesignTeamRunner& runner, QWidget* parent = nullptr);

    QList<DesignAssetCard*> cards() const;
    // The open detail sheet, if any.
    DesignAssetDetail* detail() const { return m_detail; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<DesignJob> jobs() const;
    void jobsMayHaveChanged();
    void refresh();
    void openAsset(const DesignAsset& asset);

    QString m_root;
    DesignTeamRunner& m_runner;
    std::vector<DesignJob> m_seenJobs;
    QStackedLayout* m_stack;
    QWidget* m_content;
    DesignTeamGrid* m_grid;
    QPointer<DesignAssetDetail> m_detail;
};

} // namespace mirovanti
