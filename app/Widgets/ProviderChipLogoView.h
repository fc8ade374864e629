#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QWidget>

namespace mirovanti {

// An engine's mark as a square view of a fixed size; it takes no clicks.
class ProviderChipLogoView : public QWidget {
public:
    ProviderChipLogoView(HarnessProvider provider, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HarnessProvider m_provider;
};

} // namespace mirovanti
