#pragma once

// The top of the Changes panel: the branch's pull request (number, link,
// state), its one action ("Merge" or "Create PR") and the branch → base line.

#include "app/Changes/ChangesPanelData.h"
#include "app/Views/Transcript/TranscriptParts.h"

#include <QWidget>
#include <functional>

namespace mirovanti {

// An accent capsule with its title in the colour on accent; busy, a small
// progress indicator stands before the title.
class ChangesActionButton : public PlainButton {
public:
    explicit ChangesActionButton(const QString& title, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy != nullptr; }
    void setFaded(bool faded) { m_faded = faded; update(); }
    bool isFaded() const { return m_faded; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_busy = nullptr;
    bool m_faded = false;
};

class ChangesHeader : public QWidget {
public:
    ChangesHeader(const ChangesPanelData& data, std::function<void()> merge, std::function<void()> create,
        QWidget* parent = nullptr);

    // The colour of a pull request's state.
    static QColor stateColor(PRState state, const QWidget& widget);
    // Whether the branch can be offered a new pull request.
    static bool offersCreate(const ChangesPanelData& data);
};

} // namespace mirovanti
