#pragma once

#include "core/Models/TintColor.h"
#include "core/Storage/CleanupAction.h"

#include <QWidget>

namespace mirovanti {

// A safety level's name on a capsule of its tint; its explanation as the tooltip.
class StorageSafetyChip : public QWidget {
public:
    explicit StorageSafetyChip(StorageSafety safety, QWidget* parent = nullptr);

    // "Safe", "Regenerates", "Risky", "Read-only".
    static QString label(StorageSafety safety);
    static TintColor tint(StorageSafety safety);
    static QString explanation(StorageSafety safety);

    StorageSafety safety() const { return m_safety; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StorageSafety m_safety;
};

} // namespace mirovanti
