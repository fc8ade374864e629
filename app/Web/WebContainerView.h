#pragma once

#include <QPointer>
#include <QWidget>

namespace mirovanti {

// A place on screen for a tab's one web view. The view belongs to its
// controller and can have one parent at a time: a container takes it from
// wherever it is, and takes it back whenever the container is shown again,
// so the place shown last shows the page. A container never deletes it, and
// lets it go while hidden.
class WebContainerView : public QWidget {
    Q_OBJECT
public:
    explicit WebContainerView(QWidget* parent = nullptr);
    ~WebContainerView() override;

    // Makes the view the only one hosted here, filling the container; the
    // view hosted now is left alone.
    void embed(QWidget* view);
    QWidget* hosted() const { return m_hosted; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void release(QWidget* view);

    QPointer<QWidget> m_hosted;
};

} // namespace mirovanti
