#pragma once

#include "core/Web/DownloadsStore.h"

#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

// What a row does with a file on the desktop; the pane gives the desktop's.
struct DownloadFileActions {
    std::function<void(const QString& path)> open;
    std::function<void(const QString& path)> reveal;
};

// The app-wide downloads, newest first, as the downloads button's popover
// shows them: a header with "Clear" while anything has finished, and a row
// per download with its progress or outcome and its actions.
class DownloadsPanel : public QWidget {
    Q_OBJECT
public:
    DownloadsPanel(DownloadsStore& store, DownloadFileActions actions, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    DownloadsStore& m_store;
    DownloadFileActions m_actions;
    QWidget* m_clear;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column;
};

} // namespace mirovanti
