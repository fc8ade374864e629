#pragma once

// Every terminal of the app: the emulator view with what the app adds around
// it. Files, images and text dropped on it, and files or images pasted into
// it, are typed as shell words (temporary files and image data are staged in
// the drop inbox first); each arrival of output is reported.

#include "app/Terminal/TerminalView.h"

#include <functional>
#include <vector>

class QMimeData;

namespace mirovanti {

class AppTerminalView : public TerminalView {
    Q_OBJECT
public:
    explicit AppTerminalView(QWidget* parent = nullptr);

    // Called after each chunk of output has reached the screen.
    std::function<void()> onOutput;

    // The files a clipboard or drop stands for, staged where needed: its file
    // URLs, else one PNG written from its image data; empty when neither.
    static std::vector<QString> stagedPaths(const QMimeData& data);
    // A path as one shell word: every ASCII character other than letters,
    // digits and "/._-+=@:,%" gets a backslash; control characters, which a
    // backslash cannot carry, make the word $'…' quoted instead.
    static QString shellEscaped(const QString& path);

    bool isDropHighlighted() const { return m_dropHighlight; }

public Q_SLOTS:
    // Files or an image on the clipboard are typed as paths; otherwise its text is pasted.
    void paste() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static bool canAccept(const QMimeData* data);
    static std::optional<QString> stageImageData(const QMimeData& data);
    void insert(const std::vector<QString>& paths);
    void setDropHighlight(bool on);

    bool m_dropHighlight = false;
};

} // namespace mirovanti
