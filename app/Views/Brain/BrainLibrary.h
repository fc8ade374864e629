#pragma once

#include "core/Harness/ThreadOptions.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class BrainModel;
class SwitchButton;

// One model of the library: its engine's mark, name and effort, a checkmark
// while some region runs it, and a grip to drag it onto the map. A tile of an
// engine that is off for the project is dimmed and takes no click, key or drag.
class BrainLibraryTile : public QAbstractButton {
    Q_OBJECT
public:
    BrainLibraryTile(BrainModel& model, ThreadRole role, QWidget* parent = nullptr);

    const ThreadRole& role() const { return m_role; }
    bool engineOn() const;
    bool isSelectedRole() const;
    bool isAssignedRole() const;
    // The drag's text; empty for a tile of an engine that is off.
    QString payload() const;
    void follow();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Clicked, or Return or Space while focused.
    void chosen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    BrainModel& m_model;
    ThreadRole m_role;
    std::optional<QPoint> m_pressedAt;
};

// The models found on this computer, by engine, with a search, engine filter
// chips, the project's engine switches and their accounts, and a tip. Search,
// filter and selection live in the role model; the panel keeps only focus.
class BrainLibrary : public QWidget {
    Q_OBJECT
public:
    // `accounts` opens the accounts window of an identifier; `selected` runs
    // after a model was chosen by click, Return or Space (not by a drag).
    BrainLibrary(BrainModel& model, std::function<void(const QString&)> accounts, std::function<void()> selected,
                 QWidget* parent = nullptr);

    static QString engineName(HarnessProvider provider);
    static QString accountsWindow(HarnessProvider provider);

    enum class Direction { up, down, left, right };
    // Moves the keyboard focus among the tiles of engines that are on.
    void move(Direction direction);

    QLineEdit* searchField() const { return m_search; }
    QAbstractButton* clearButton() const { return m_clear; }
    QAbstractButton* filterChip(std::optional<HarnessProvider> provider) const;
    QString countText() const;
    // The engines shown as groups, each with the count its header reads.
    std::vector<std::pair<HarnessProvider, QString>> groupCounts() const;
    std::vector<BrainLibraryTile*> tiles() const;
    BrainLibraryTile* tile(const QString& stored) const;
    bool showsNoMatch() const;
    QString tipHeadline() const;
    SwitchButton* engineSwitch(HarnessProvider provider) const { return m_switches.at(provider); }
    QAbstractButton* accountsButton(HarnessProvider provider) const { return m_accountsButtons.at(provider); }
    QScrollArea* list() const { return m_list; }
    // Off where the panel lies in a scroller of its own: the list then takes
    // the height of all its rows instead of scrolling inside it.
    void setListScrolls(bool scrolls);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void rebuildList();
    void fitList();

    BrainModel& m_model;
    std::function<void(const QString&)> m_accounts;
    std::function<void()> m_selected;
    QLabel* m_count;
    QLineEdit* m_search;
    QAbstractButton* m_clear;
    std::map<std::optional<HarnessProvider>, QAbstractButton*> m_chips;
    QScrollArea* m_list;
    QWidget* m_listContent = nullptr;
    bool m_listScrolls = true;
    std::vector<QString> m_shownRoles;
    std::vector<std::pair<HarnessProvider, QLabel*>> m_groupCounts;
    std::vector<BrainLibraryTile*> m_tiles;
    QLabel* m_noMatch = nullptr;
    std::map<HarnessProvider, SwitchButton*> m_switches;
    std::map<HarnessProvider, QAbstractButton*> m_accountsButtons;
    QLabel* m_tipHeadline;
};

} // namespace mirovanti
