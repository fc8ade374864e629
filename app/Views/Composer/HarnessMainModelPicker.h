#pragma once

#include "core/Harness/ThreadOptions.h"
#include "app/Views/Composer/HarnessOptionPicker.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace mirovanti {

class ComposerText;

// The popover in which the person chooses the engine, model and reasoning
// effort of a conversation. Every choice is reported as a whole role; the
// opener closes the popover and applies it.
class HarnessMainModelPicker : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<QUuid> projectID;
        ThreadRole selected;
        std::function<void(const ThreadRole&)> select;
        bool providerLocked = false;
        bool isDesignAgent = false;
        std::optional<QString> codexHome;
        std::optional<QUuid> geminiProfileID;
        HarnessProvider provider = HarnessProvider::claude; // the tab shown first
    };

    explicit HarnessMainModelPicker(Inputs inputs, QWidget* parent = nullptr);

    // The rows of the visible engine, before and after the search.
    std::vector<HarnessOptionPicker::Option> options() const;
    std::vector<HarnessOptionPicker::Option> filteredOptions() const;
    std::optional<QString> unavailableNote() const;
    // The reasoning efforts offered for the role's engine.
    QStringList efforts() const;
    HarnessProvider provider() const { return m_provider; }
    const std::optional<QString>& hovered() const { return m_hovered; }

    // What a click does, for the rows, tabs and effort entries.
    void chooseRow(const QString& id);
    void chooseTab(HarnessProvider provider);
    void chooseEffort(const QString& effort);
    void setSearch(const QString& text);
    QWidget* row(const QString& id) const;
    QMenu* effortMenu() const { return m_effortMenu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class HarnessModelRow;
    // The tabs, then the list.
    void rebuild();
    // The note and the rows of the tab shown, for a search or a listing that changed them.
    void rebuildList();
    void setHovered(const std::optional<QString>& id);
    bool isAllowed(HarnessProvider provider) const;

    Inputs m_in;
    HarnessProvider m_provider;
    std::optional<QString> m_hovered;
    QString m_search;
    QWidget* m_searchBox;
    QLineEdit* m_searchField;
    QWidget* m_tabs;
    ComposerText* m_note;
    QWidget* m_noteRow;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
    QWidget* m_effortRow;
    QToolButton* m_effortButton;
    QMenu* m_effortMenu;
    std::vector<std::pair<QString, QWidget*>> m_rowWidgets;
};

} // namespace mirovanti
