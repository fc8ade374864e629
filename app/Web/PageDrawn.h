#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace mirovanti {

// Whether a web view has drawn since its page last began to load: the view
// draws through a widget of its own that paints each frame the page sends.
// A page loaded but not yet drawn still has its first frame's work to do.
class PageDrawn : public QObject {
public:
    // `drawn` is called at the first paint after each load began.
    PageDrawn(std::function<void()> drawn, QObject* parent);

    // The view whose frames count; the same again keeps the count.
    void watch(QWidget* view);
    // A load began: the page has drawn nothing of it yet.
    void loadBegan();
    bool drawn() const { return m_drawn; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves this filter from what `watched` holds to `widget`.
    void follow(QPointer<QWidget>& watched, QWidget* widget);

    std::function<void()> m_onDrawn;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_surface;
    bool m_drawn = false;
};

} // namespace mirovanti
