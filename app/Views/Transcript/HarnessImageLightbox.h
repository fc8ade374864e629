#pragma once

// The pictures of one message shown large, one at a time: paging with
// buttons or arrow keys, zoom in steps of 50 % up to 400 %, copy, reveal in
// the file manager, and close with Esc, the close button or a click beside
// the picture.

#include "core/Harness/HarnessItem.h"

#include <QDialog>
#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace mirovanti {

class HarnessLocalImage;

class HarnessImageLightbox : public QDialog {
    Q_OBJECT
public:
    HarnessImageLightbox(std::vector<HarnessMessageAttachment> images, int initialIndex, std::function<void()> close,
                         QWidget* parent = nullptr);

    int index() const { return m_index; }
    double zoom() const { return m_zoom; }
    const HarnessMessageAttachment* current() const;
    QString title() const;
    // "2 / 3", empty with fewer than two pictures.
    QString position() const;
    QString zoomText() const;
    HarnessLocalImage* picture() const { return m_picture; }

    void move(int step);
    void zoomIn();
    void zoomOut();
    void fit();
    void copy();

    QAbstractButton* button(const QString& name) const;

    QSize sizeHint() const override { return {860, 620}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void refresh();
    void placePicture();

    std::vector<HarnessMessageAttachment> m_images;
    std::function<void()> m_close;
    int m_index = 0;
    double m_zoom = 1;
    QLabel* m_title;
    QLabel* m_position;
    QWidget* m_imageArea;
    QScrollArea* m_scroll;
    QWidget* m_zoomed;
    HarnessLocalImage* m_picture = nullptr;
    QList<QWidget*> m_pagingControls;
};

} // namespace mirovanti
