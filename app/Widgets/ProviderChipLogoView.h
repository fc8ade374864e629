#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QWidget>

namespace mirovanti {

// An engine's mark as a view: the mark `size` points square, centred in a
// square 2 points larger; it takes no clicks.
class ProviderChipLogoView : public QWidget {
public:
    ProviderChipLogoView(HarnessProvider provider, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HarnessProvider m_provider;
    int m_size;
};

} // namespace mirovanti
