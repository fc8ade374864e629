#pragma once

#include <QWidget>
#include <functional>

namespace mirovanti {

// A failed load in place of the page: what failed, where, and Retry.
class ErrorOverlay : public QWidget {
public:
    // With `onHome`, a "Go Home" button beside Retry leads back to a start page.
    ErrorOverlay(const QString& message, const QString& url, std::function<void()> onRetry, QWidget* parent = nullptr,
                 std::function<void()> onHome = {});

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mirovanti
