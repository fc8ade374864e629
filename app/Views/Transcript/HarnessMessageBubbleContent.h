#pragma once

// What a person wrote in one message: its text, its pictures as a grid of
// thumbnails that open the lightbox, and its other files as chips that show
// the file in the file manager.

#include "core/Harness/HarnessItem.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;

namespace mirovanti {

class HarnessImageLightbox;
class SelectableText;

class HarnessMessageBubbleContent : public QWidget {
    Q_OBJECT
public:
    // `showsImage` tells whether a picture's file may be drawn; one it refuses
    // is listed as a file.
    HarnessMessageBubbleContent(HarnessMessageContent content, const std::function<bool(const QString&)>& showsImage,
                                QWidget* parent = nullptr);
    ~HarnessMessageBubbleContent() override;

    const std::vector<HarnessMessageAttachment>& images() const { return m_images; }
    const std::vector<HarnessMessageAttachment>& files() const { return m_files; }
    QList<QAbstractButton*> thumbnails() const;
    QList<QAbstractButton*> fileChips() const;
    SelectableText* textView() const { return m_text; }
    // The lightbox while one is open.
    HarnessImageLightbox* lightbox() const;
    void openLightbox(int index);

    // The width the content wants at most: its longest line, grid or chip.
    int idealWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QWidget* widget;
        QRect frame;
    };
    std::vector<Placed> arrange(int width) const;

    std::vector<HarnessMessageAttachment> m_images;
    std::vector<HarnessMessageAttachment> m_files;
    SelectableText* m_text = nullptr;
    QList<QAbstractButton*> m_cells;
    QList<QAbstractButton*> m_chips;
    QPointer<HarnessImageLightbox> m_lightbox;
};

} // namespace mirovanti
