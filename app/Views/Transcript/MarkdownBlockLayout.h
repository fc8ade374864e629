#pragma once

#include <QRectF>
#include <optional>
#include <vector>

namespace mirovanti {

// A vertical stack that measures each child at most once per width and keeps
// the sizes, so long replies re-lay out cheaply. Only the last width is kept.
// A child that stays across a change of children keeps its measured size.
class MarkdownBlockLayout {
public:
    class Child {
    public:
        virtual ~Child() = default;
        // The child's size for a proposed width; none means unspecified (ideal size).
        virtual QSizeF measure(std::optional<qreal> width) = 0;
        virtual void place(const QRectF& frame) = 0;
    };

    explicit MarkdownBlockLayout(qreal spacing = 7) : m_spacing(spacing) {}

    void setChildren(const std::vector<Child*>& children);
    // Forgets the sizes of one child or of all, to measure again.
    void invalidate(const Child* child);
    void invalidateAll();

    QSizeF sizeThatFits(std::optional<qreal> width);
    void placeSubviews(const QRectF& bounds);

    qreal spacing() const { return m_spacing; }
    // How many child measurements were made, for tests and benchmarks.
    int measureCount() const { return m_measureCount; }

private:
    struct Slot {
        Child* child;
        std::optional<QSizeF> size;
    };
    void measure(std::optional<qreal> width);

    qreal m_spacing;
    std::vector<Slot> m_slots;
    // Outer: whether anything was measured; inner: the width key (none = unspecified).
    std::optional<std::optional<qreal>> m_width;
    int m_measureCount = 0;
};

} // namespace mirovanti
