#pragma once

// What the browser pane lays over its page: a failed load, a finished
// download, a one-line notice. None decides when it shows or closes by itself.

#include "app/Views/BrowserPane/ErrorOverlay.h"
#include "app/Views/BrowserPane/PaneParts.h"

#include <functional>

namespace mirovanti {

class Toast : public FloatingSurface {
public:
    Toast(const QString& text, std::function<void()> onDismiss, QWidget* parent = nullptr);
};

class DownloadToast : public FloatingSurface {
public:
    // `onShow` reveals the file; the toast is dismissed after it.
    DownloadToast(const QString& file, std::function<void(const QString&)> onShow, std::function<void()> onDismiss,
                  QWidget* parent = nullptr);
};

} // namespace mirovanti
