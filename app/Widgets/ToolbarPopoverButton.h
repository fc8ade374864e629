#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace mirovanti {

// Opens and closes the popover of one control. The content is built each
// time the popover opens, from the builder of the latest update; a change of
// context (another project shown) closes an open popover at once.
class ToolbarPopoverPresenter : public QObject {
public:
    // Builds the popover's content; the action it is given closes the popover.
    using ContentBuilder = std::function<QWidget*(std::function<void()> close)>;

    using QObject::QObject;
    ~ToolbarPopoverPresenter() override;

    // The builder is replaced every time; an open popover keeps what it was
    // built with. An invalid context is none: none before and after is no change.
    void update(ContentBuilder content, const QVariant& contextID = {});
    // From a click on the view: closes a shown popover, else opens a new one
    // under the view. Nothing before the first update.
    void toggle(QWidget* view);

    // The popover last opened, shown or closed; none after a change of context.
    QWidget* popover() const;
    bool isShown() const;

private:
    ContentBuilder m_content;
    QVariant m_contextID;
    // Held as a widget: read while the popover is being destroyed, it is one no longer.
    QPointer<QWidget> m_popover;
};

// A header or toolbar label that opens a transient popover when clicked and
// closes it on the next click or a click elsewhere. The label stays a plain
// view: a transparent view laid over it takes the clicks, so a control inside
// the label never gets them.
class ToolbarPopoverButton : public QWidget {
public:
    explicit ToolbarPopoverButton(QWidget* label, QWidget* parent = nullptr);

    QWidget* label() const { return m_label; }
    ToolbarPopoverPresenter& presenter() { return m_presenter; }
    // What the popover shows and the context it belongs to (see the presenter).
    void update(ToolbarPopoverPresenter::ContentBuilder content, const QVariant& contextID = {})
    {
        m_presenter.update(std::move(content), contextID);
    }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_label;
    QWidget* m_clickView;
    ToolbarPopoverPresenter m_presenter;
};

} // namespace mirovanti
