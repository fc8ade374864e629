#pragma once

#include "app/Style/SystemStyle.h"

#include <QAbstractButton>

namespace mirovanti {

// The send button on its circle; the stop button on orange while the agent works.
class SendStopButton : public QAbstractButton {
public:
    // What each chat draws its own way.
    struct Look {
        int diameter = 24;
        // Around the circle, inside the button.
        qreal margin = 0;
        qreal stopSize = 9;
        QString stopHelp;
        // The circle of a draft that can be sent.
        QColor tint;
        // The circle and the arrow of a draft that cannot.
        LabelLevel idleLevel = LabelLevel::tertiary;
        qreal idleOpacity = 1;
        qreal idleArrowOpacity = 1;
    };

    SendStopButton(Look look, QWidget* parent);

    // Stop while running; otherwise Send, pressable once the draft holds more
    // than spaces and tabs (line breaks alone may be sent, and send nothing).
    void setState(bool running, const QString& draft);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look m_look;
    bool m_running = false;
};

} // namespace mirovanti
