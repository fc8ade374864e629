#pragma once

#include "core/Design/DesignTeam.h"

#include <QDateTime>
#include <QWidget>
#include <optional>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace mirovanti {

class DesignTeamRunner;

// The studio's team mode: the image jobs of one design as cards, newest
// first, each with its status, running time, images, error and the one
// action that fits, and below them every image of the design as a
// thumbnail. It changes jobs only through the runner's stop and retry.
class DesignTeamStrip : public QWidget {
    Q_OBJECT
public:
    DesignTeamStrip(const QString& root, DesignTeamRunner& runner, QWidget* parent = nullptr);

    const QString& root() const { return m_root; }
    void setRoot(const QString& root);

    // "/" followed by the stored path without its leading slashes.
    static QString dragPath(const QString& path);
    // Whole seconds from start to end (now while running) and " s"; empty
    // without a start, or without a finish once no longer running.
    static QString duration(const DesignJob& job, const QDateTime& now);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<DesignJob> jobs() const;
    // The root's jobs loaded, and what its file's read has to say taken.
    void loadRoot();
    void refreshAssets();
    void jobsMayHaveChanged();
    void rebuild();
    static std::vector<DesignJob> sorted(std::vector<DesignJob> jobs);
    QWidget* heading(const QString& text);
    QWidget* card(const DesignJob& job);
    // Made in `parent`, whose appearance (a card's or the strip's) its frame takes.
    QWidget* thumbnail(const QString& path, int side, const QString& toolTip, QWidget* parent);

    QString m_root;
    DesignTeamRunner& m_runner;
    std::vector<DesignAsset> m_assets;
    std::vector<DesignJob> m_shownJobs;
    // Said by this strip for as long as it shows the root.
    std::optional<QString> m_notice;
    QStackedLayout* m_stack;
    QWidget* m_content;
    QVBoxLayout* m_column;
};

} // namespace mirovanti
