#pragma once

#include "app/Harness/HarnessPanels.h"
#include "app/Widgets/PanelBinding.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QAbstractButton;

namespace mirovanti {

// An open side panel whose content is still to come: its surface with the
// panel's symbol and name, the widen control where the panel can be wide,
// the close control, and a line on what it will hold.
class PendingSidePanel : public QWidget {
    Q_OBJECT
public:
    PendingSidePanel(HarnessPanels::Panel panel, QColor tint, PanelBinding isExpanded,
                     std::optional<PanelBinding> isWide, QWidget* parent = nullptr);

    HarnessPanels::Panel panel() const { return m_panel; }
    QAbstractButton* closeButton() const { return m_close; }
    // None for a panel that is never wide.
    QAbstractButton* wideButton() const { return m_wide; }

private:
    HarnessPanels::Panel m_panel;
    QAbstractButton* m_close;
    QAbstractButton* m_wide = nullptr;
};

} // namespace mirovanti
