#pragma once

#include "app/Design/DesignMigration.h"
#include "app/Design/DesignProjectCardData.h"
#include "app/Views/DesignStudio/DesignProjectActions.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

class QLabel;

namespace mirovanti {

class DesignShots;
class DesignWorkspace;
class SymbolButton;

// The tile of one design in the projects list: the shot of its first
// artboard, its name, its artboard count and age (or that its folder is
// missing), and an ellipsis button and context menu with its actions.
// Activating it opens the design through the list's `open`.
class DesignProjectCard : public QAbstractButton {
    Q_OBJECT
public:
    struct Inputs {
        DesignProject project;
        QString root;
        std::optional<DesignProjectCardData> data;
        bool allowsLegacyDeletion = false;
        std::function<void(const DesignProjectAction&)> request;
        std::function<void()> open;
    };

    DesignProjectCard(Inputs inputs, DesignShots& shots, DesignWorkspace& workspace, QWidget* parent = nullptr);

    const DesignProject& project() const { return m_inputs.project; }
    // "1 artboard", "N artboards".
    QString countText() const;
    // "N artboards" for every N.
    QString accessibleValue() const;
    // "Just now" under a minute (or ahead), else the short relative phrase.
    static QString ageText(const QDateTime& date, const QDateTime& now);
    // The age in the fewest letters: "Just now", "3h ago", "2d ago", "5mo ago".
    static QString shortAgeText(const QDateTime& date, const QDateTime& now);
    QString metadataText() const;
    // The metadata line as drawn at the card's width: the age shortens first,
    // and goes only where even the short one has no room; the count stays whole.
    QString shownMetadata() const;
    bool isMissing() const;
    // The menu's entries; empty for an app-level design the list may not act on.
    void fillActions(QMenu& menu);
    SymbolButton* actionsButton() const { return m_actions; }
    QImage thumbnail() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refreshActionsOpacity();
    void showActions(const QPoint& at);

    Inputs m_inputs;
    DesignShots& m_shots;
    DesignWorkspace& m_workspace;
    SymbolButton* m_actions;
    bool m_hovered = false;
};

} // namespace mirovanti
