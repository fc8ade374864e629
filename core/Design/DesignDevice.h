#pragma once

#include <QString>
#include <array>
#include <optional>

namespace mirovanti {

// The device a design or a page is drawn for, with its canvas width.
class DesignDevice {
public:
    enum Case { desktop, tablet, phone };

    constexpr DesignDevice(Case value = desktop)
        : m_value(value)
    {
    }
    // Exactly "desktop", "tablet" or "phone", case-sensitive.
    static std::optional<DesignDevice> fromRawValue(const QString& raw);
    static const std::array<DesignDevice, 3> allCases;

    Case value() const { return m_value; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The artboard canvas width in CSS pixels.
    int width() const;
    QString title() const;
    // The name of the symbol image shown beside the title.
    QString symbol() const;

    bool operator==(const DesignDevice&) const = default;

private:
    Case m_value;
};

} // namespace mirovanti
