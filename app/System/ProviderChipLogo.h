#pragma once

#include "Harness/HarnessProvider.h"

#include <QWidget>

class QPainter;

namespace mirovanti {

// An engine's mark in a square of `size` points, following light and dark.
class ProviderChipLogo : public QWidget {
    Q_OBJECT
public:
    ProviderChipLogo(HarnessProvider provider, qreal size, QWidget* parent = nullptr);
    void setProvider(HarnessProvider provider);
    HarnessProvider provider() const { return m_provider; }

    // Draws the mark into a square for views that paint it themselves.
    static void paint(QPainter& painter, const QRectF& square, HarnessProvider provider, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HarnessProvider m_provider;
};

} // namespace mirovanti
