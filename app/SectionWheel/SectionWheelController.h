#pragma once

namespace mirovanti {

// The section wheel: a ring of the app's sections shown while a key is held.
class SectionWheelController {
public:
    static SectionWheelController& shared();

    void install();
    void uninstall();
    bool isInstalled() const { return m_installed; }

private:
    SectionWheelController() = default;
    bool m_installed = false;
};

} // namespace mirovanti
