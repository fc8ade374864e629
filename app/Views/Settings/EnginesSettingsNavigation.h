#pragma once

#include <QObject>

namespace mirovanti {

// The request, from anywhere in the program, to bring the settings up on
// the Engines pane. It lasts only the moment of the request.
class EnginesSettingsNavigation : public QObject {
    Q_OBJECT
public:
    static EnginesSettingsNavigation& shared();

    bool requested() const { return m_requested; }
    // True brings the program to the front with the Engines pane shown, and
    // turns back to false; false does nothing.
    void setRequested(bool requested);

Q_SIGNALS:
    void changed();

private:
    EnginesSettingsNavigation() = default;

    bool m_requested = false;
};

} // namespace mirovanti
