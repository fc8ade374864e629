#pragma once

#include <QImage>
#include <QWidget>

namespace mirovanti {

// The brand images of the packaged resources, each read once and shared; a
// missing or undecodable file is an empty image (nothing drawn, nothing said).
namespace BrandImages {
const QImage& mark(); // "logo-mark"
const QImage& markSmall(); // "logo-mark-small", for 32 points and less
const QImage& lockupDark(); // "logo-lockup-dark"
const QImage& lockupLight(); // "logo-lockup-light"
} // namespace BrandImages

// The square mark, `size` points wide and high.
class BrandMark : public QWidget {
public:
    explicit BrandMark(double size, QWidget* parent = nullptr);
    // The image it draws: the small variant at 32 points or less.
    const QImage& image() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
};

// The mark with the product name, `height` points high and 3.625 times as
// wide; the dark variant while the application's appearance is dark.
class BrandLockup : public QWidget {
public:
    static constexpr double aspectRatio = 3.625;
    explicit BrandLockup(double height, QWidget* parent = nullptr);
    const QImage& image() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace mirovanti
