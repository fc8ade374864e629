#pragma once

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Widgets/HoverButton.h"

class QLabel;

namespace mirovanti {

class CanvasElidedLabel;
class CanvasInitialsTile;
class SymbolButton;

// One canvas project of the recent list: initials, name, path (cut at its
// head), age, and the rename and remove controls, shown while the pointer is
// over the row and keeping their place while hidden. A click on the row
// opens the project (`clicked`); a click on a control runs only that control.
class BrisentaProjectRow : public HoverButton {
    Q_OBJECT
public:
    explicit BrisentaProjectRow(const BrisentaProject& project, QWidget* parent = nullptr);

    const BrisentaProject& project() const { return m_project; }
    SymbolButton* renameButton() const { return m_rename; }
    SymbolButton* removeButton() const { return m_remove; }

Q_SIGNALS:
    void renameRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrisentaProject m_project;
    SymbolButton* m_rename;
    SymbolButton* m_remove;
};

} // namespace mirovanti
