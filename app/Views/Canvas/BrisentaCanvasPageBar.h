#pragma once

#include "core/Brisenta/BrisentaPages.h"

#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace mirovanti {

class CanvasButton;

// The canvas screen's row of page tabs: "All", one tab per page (a right
// click offers "Rename" and "Delete page") and the button that adds a page.
// It keeps only the rename under way; the screen owns the pages and the
// selection and saves every change.
class BrisentaCanvasPageBar : public QWidget {
    Q_OBJECT
public:
    explicit BrisentaCanvasPageBar(QWidget* parent = nullptr);

    void setPages(const BrisentaPagesDoc& pages, const std::optional<QString>& activePage);
    // The page whose name is being edited, and its field.
    const std::optional<QString>& renamingPage() const { return m_renaming; }
    QLineEdit* renameField() const { return m_field; }
    CanvasButton* tab(const std::optional<QString>& id) const;
    CanvasButton* addButton() const { return m_add; }

    std::function<void(const std::optional<QString>& id)> onSelect;
    std::function<void()> onAdd;
    std::function<void(const BrisentaPage& page)> onDelete;
    // The typed draft, as typed, when Return ends the rename.
    std::function<void(const BrisentaPage& page, const QString& draft)> onRename;

private:
    void rebuild();
    CanvasButton* makeTab(const std::optional<QString>& id, const QString& name);
    void startRename(const BrisentaPage& page);

    BrisentaPagesDoc m_pages;
    std::optional<QString> m_active;
    std::optional<QString> m_renaming;
    QString m_draft;
    QHBoxLayout* m_row = nullptr;
    QLineEdit* m_field = nullptr;
    CanvasButton* m_add = nullptr;
    QList<CanvasButton*> m_tabs;
};

} // namespace mirovanti
