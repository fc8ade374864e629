#include "Session/SessionOutcomes.h"

#include <QRegularExpression>
#include <cmath>

namespace mirovanti::SessionFailureKind {

namespace {

std::optional<qint64> decimalText(const Json& value)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = QString::fromStdString(value.get<std::string>());
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

constexpr double int64Bound = 9223372036854775808.0; // 2^63

} // namespace

std::optional<qint64> code(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                   ? std::nullopt
                   : std::optional(value->get<qint64>());
    if (value->is_number_float()) {
        const double number = std::trunc(value->get<double>());
        if (!std::isfinite(number) || number >= int64Bound || number < -int64Bound)
            return std::nullopt;
        return qint64(number);
    }
    if (value->is_string())
        return decimalText(*value);
    return std::nullopt;
}

std::optional<qint64> wholeCode(const Json* value)
{
    if (value && value->is_number_float() && value->get<double>() != std::trunc(value->get<double>()))
        return std::nullopt;
    return code(value);
}

} // namespace mirovanti::SessionFailureKind
