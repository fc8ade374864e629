#pragma once

#include <QObject>

namespace mirovanti {

// The design agent's pending pick question of one design studio, which the
// design bridge finds by the folder the studio renders. Main thread.
class DesignPicker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

} // namespace mirovanti
