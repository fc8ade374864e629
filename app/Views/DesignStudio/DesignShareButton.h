#pragma once

#include "app/Widgets/ToolbarPopoverButton.h"

#include <QAbstractButton>
#include <QPointer>

class QLabel;

namespace mirovanti {

class DesignShareController;
class DesignSharePopover;

// The studio toolbar's "Share" control for the open design: a dot marks a
// live link, and a click opens the share popover for the same controller.
class DesignShareButton : public QAbstractButton {
public:
    explicit DesignShareButton(DesignShareController& controller, QWidget* parent = nullptr);

    // The open popover's content, none while closed.
    DesignSharePopover* popover() const;
    QWidget* dot() const { return m_dot; }
    QSize sizeHint() const override;
    // Never narrower than its label: "Share" is not cut in a crowded toolbar.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();

    DesignShareController& m_controller;
    QWidget* m_dot;
    bool m_hovered = false;
    ToolbarPopoverPresenter m_presenter;
    QPointer<DesignSharePopover> m_popover;
};

} // namespace mirovanti
