// Arguments of a tools/call held against the tool's declared input schema,
// before the tool runs: what a schema says, the server enforces, since agent
// CLIs send whatever the model wrote.
#include "core/Foundation/StdioMCPServer.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace mirovanti::MCPSchema {

namespace {

// Matches a value against one type name. A name this list does not know fits every value, so an
// unfamiliar type refuses nothing.
bool hasSchemaType(const Json& value, const std::string& type)
{
    if (type == "string")
        return value.is_string();
    // A float without a fraction counts as whole, as in JSON Schema: 3.0 passes, 3.5 does not.
    if (type == "integer")
        return value.is_number_integer()
            || (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>());
    if (type == "number")
        return value.is_number();
    if (type == "boolean")
        return value.is_boolean();
    if (type == "object")
        return value.is_object();
    if (type == "array")
        return value.is_array();
    if (type == "null")
        return value.is_null();
    return true;
}

QString schemaTypeWords(const std::string& type, bool plural)
{
    static const std::pair<const char*, std::pair<const char*, const char*>> words[] = {
        { "string", { "a string", "strings" } },
        { "integer", { "a whole number", "whole numbers" } },
        { "number", { "a number", "numbers" } },
        { "boolean", { "true or false", "true-or-false values" } },
        { "object", { "an object", "objects" } },
        { "array", { "a list", "lists" } },
        { "null", { "null", "nulls" } },
    };
    for (const auto& [name, forms] : words)
        if (type == name)
            return QString::fromUtf8(plural ? forms.second : forms.first);
    // Only the item type of a list gets here unknown: a value's own unknown type passes
    // hasSchemaType, so no refusal ever has to word it.
    return QString::fromStdString(type);
}

// Reads "type" as one name or a list of names, dropping entries that are not strings. An empty
// result means no type rule, and value() then accepts any type.
std::vector<std::string> schemaTypes(const Json& schema)
{
    const auto type = schema.find("type");
    if (type == schema.end())
        return {};
    if (type->is_string())
        return { type->get<std::string>() };
    std::vector<std::string> types;
    if (type->is_array())
        for (const Json& each : *type)
            if (each.is_string())
                types.push_back(each.get<std::string>());
    return types;
}

// "a string", "a list of strings", "a string or a whole number".
QString wantedWords(const Json& schema)
{
    QStringList choices;
    for (const std::string& type : schemaTypes(schema)) {
        QString words = schemaTypeWords(type, false);
        const auto items = schema.find("items");
        if (type == "array" && items != schema.end() && items->is_object()) {
            // Items are named only when they have a single type; otherwise the words stay "a
            // list".
            const std::vector<std::string> itemTypes = schemaTypes(*items);
            if (itemTypes.size() == 1)
                words += QStringLiteral(" of ") + schemaTypeWords(itemTypes.front(), true);
        }
        choices << words;
    }
    return choices.join(QStringLiteral(" or "));
}

// A value as a refusal quotes it: a string as it stands, anything else as JSON.
QString quotedValue(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>())
                             : QString::fromStdString(value.dump());
}

// "a, b or c".
QString choiceWords(const Json& values)
{
    QStringList words;
    for (const Json& value : values)
        words << quotedValue(value);
    // Fewer than two leave nothing to put "or" between, and takeLast needs a list that is not
    // empty.
    if (words.size() < 2)
        return words.join(QString());
    const QString last = words.takeLast();
    return words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// Characters as JSON Schema counts them: code points, not UTF-8 bytes.
std::size_t codePoints(const std::string& text)
{
    // Continuation bytes have the form 10xxxxxx and are skipped, so a character counts once, at
    // its lead byte: "é" is C3 A9 and counts 1.
    std::size_t count = 0;
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// Walks a value and its schema side by side and stops at the first broken rule, returning its
// refusal; nullopt means none was broken. value() checks one node, then goes down through
// members() or its own loop over items, which call value() again with a longer path such as
// "options[2].label". The path is empty for the arguments themselves.
class SchemaCheck {
public:
    SchemaCheck(const QString& tool, const Wording& wording)
        : m_tool(tool)
        , m_wording(wording)
    {
    }

    std::optional<QString> value(const Json& value, const Json& schema, const QString& path) const
    {
        if (!schema.is_object())
            return std::nullopt;
        // One matching type is enough. The later checks still test the value's kind themselves,
        // since a schema may declare no type or several.
        const std::vector<std::string> types = schemaTypes(schema);
        const bool wronglyTyped = !types.empty()
            && std::none_of(
                types.begin(), types.end(), [&](const std::string& type) { return hasSchemaType(value, type); });
        // A whole number with both bounds gets one refusal for a wrong type and for a value out of
        // bounds: with 1 and 8 declared, "x" and 9 both hear "must be a whole number from 1 to 8".
        if (wronglyTyped)
            return isRange(schema) ? rangeRefusal(schema, path)
                                   : MCPArgument::wrongType(named(path), wantedWords(schema), value).text();
        if (const auto choices = schema.find("enum"); choices != schema.end() && choices->is_array()
            && std::find(choices->begin(), choices->end(), value) == choices->end())
            return named(path) + QStringLiteral(" must be ") + choiceWords(*choices) + QStringLiteral(", not ")
                + quotedValue(value);
        // Bounds are inclusive, so a minimum of 1 lets 1 pass. A value that is not a number is
        // passed over.
        if (const auto minimum = schema.find("minimum"); minimum != schema.end() && minimum->is_number()
            && value.is_number() && value.get<double>() < minimum->get<double>())
            return isRange(schema) ? rangeRefusal(schema, path)
                                   : named(path) + QStringLiteral(" must be at least ") + quotedValue(*minimum)
                    + QStringLiteral(" — got ") + quotedValue(value);
        if (const auto maximum = schema.find("maximum"); maximum != schema.end() && maximum->is_number()
            && value.is_number() && value.get<double>() > maximum->get<double>())
            return isRange(schema) ? rangeRefusal(schema, path)
                                   : named(path) + QStringLiteral(" must be at most ") + quotedValue(*maximum)
                    + QStringLiteral(" — got ") + quotedValue(value);
        // The size is judged before the items, so a list of the wrong length is refused whatever
        // it holds.
        if (value.is_array())
            if (auto broken = count(value, schema, path))
                return broken;
        if (const auto cap = schema.find("maxLength");
            cap != schema.end() && cap->is_number_integer() && value.is_string()) {
            const auto length = qint64(codePoints(value.get_ref<const std::string&>()));
            if (length > cap->get<qint64>())
                return named(path)
                    + QStringLiteral(" must be at most %1 characters — got %2").arg(cap->get<qint64>()).arg(length);
        }
        if (value.is_object())
            return members(value, schema, path);
        // Positions count from 0. The call needs this-> because the parameter hides the method of
        // the same name. A null item is checked like any other, while a null member of an object
        // is skipped.
        if (value.is_array())
            if (const auto items = schema.find("items"); items != schema.end())
                for (std::size_t i = 0; i < value.size(); ++i)
                    if (auto broken = this->value(value[i], *items, path + QStringLiteral("[%1]").arg(i)))
                        return broken;
        return std::nullopt;
    }

private:
    // "options must hold from 2 to 8 items — got 9", or "at least" or "at most" where one bound is declared.
    std::optional<QString> count(const Json& list, const Json& schema, const QString& path) const
    {
        // A bound that is missing or not an integer counts as not declared.
        const auto bound = [&](const char* key) {
            const auto found = schema.find(key);
            return found != schema.end() && found->is_number_integer() ? std::optional(found->get<qint64>())
                                                                       : std::nullopt;
        };
        const std::optional<qint64> fewest = bound("minItems");
        const std::optional<qint64> most = bound("maxItems");
        const auto size = qint64(list.size());
        // Past this test at least one bound is declared and broken, so where fewest is empty
        // below, most has a value to read.
        if ((!fewest || size >= *fewest) && (!most || size <= *most))
            return std::nullopt;
        const QHash<QString, QString>& worded = fewest && size < *fewest ? m_wording.tooFewRefusals
                                                                         : m_wording.tooManyRefusals;
        // A tool's own wording replaces the whole sentence and is returned as it stands, with no
        // name or count filled in.
        if (const auto refusal = worded.constFind(key(path)); refusal != worded.constEnd())
            return *refusal;
        const QString held = fewest && most ? QStringLiteral("from %1 to %2").arg(*fewest).arg(*most)
            : fewest                        ? QStringLiteral("at least %1").arg(*fewest)
                                            : QStringLiteral("at most %1").arg(*most);
        // The singular is for a lone bound of 1: "at least 1 item", but "from 0 to 1 items".
        const bool one = !(fewest && most) && (fewest ? *fewest : *most) == 1;
        return named(path) + QStringLiteral(" must hold ") + held
            + (one ? QStringLiteral(" item") : QStringLiteral(" items")) + QStringLiteral(" — got %1").arg(size);
    }

    // Missing required members are reported first, then undeclared ones, then broken values, so a
    // call with a misspelt required name hears that the name is absent.
    std::optional<QString> members(const Json& object, const Json& schema, const QString& path) const
    {
        const QString prefix = path.isEmpty() ? QString() : path + u'.';
        if (const auto required = schema.find("required"); required != schema.end() && required->is_array())
            for (const Json& name : *required) {
                if (!name.is_string())
                    continue;
                const auto member = object.find(name.get_ref<const std::string&>());
                // Null counts as left out: a required member is refused here, and an optional one
                // is skipped in the last loop.
                if (member == object.end() || member->is_null())
                    return absent(prefix + QString::fromStdString(name.get_ref<const std::string&>()));
            }
        // Without properties, additionalProperties is not looked at either, and whatever else the
        // object holds passes.
        const auto properties = schema.find("properties");
        if (properties == schema.end() || !properties->is_object())
            return std::nullopt;
        // Only a literal false closes the object; a schema given here leaves it open. In a closed
        // object even a null member must be declared.
        if (const auto open = schema.find("additionalProperties"); open != schema.end() && *open == false)
            for (const auto& [name, member] : object.items())
                if (!properties->contains(name))
                    return undeclared(prefix + QString::fromStdString(name), path, *properties);
        for (const auto& [name, member] : object.items()) {
            const auto declared = properties->find(name);
            if (declared == properties->end() || member.is_null())
                continue;
            if (auto broken = value(member, *declared, prefix + QString::fromStdString(name)))
                return broken;
        }
        return std::nullopt;
    }

    QString named(const QString& path) const { return m_wording.memberForm.arg(path); }

    // "state is not a member of task_update — it takes id, title and status".
    QString undeclared(const QString& member, const QString& path, const Json& properties) const
    {
        // The members it takes are listed without the prefix of the refused one. A single name
        // stands without "and", and an object that declares none reads "it takes none".
        QStringList taken;
        for (const auto& [name, schema] : properties.items())
            taken << named(QString::fromStdString(name));
        const QString last = taken.isEmpty() ? QString() : taken.takeLast();
        const QString takes
            = taken.isEmpty() ? last : taken.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        return named(member) + QStringLiteral(" is not a member of ") + (path.isEmpty() ? m_tool : named(path))
            + QStringLiteral(" — it takes ") + (takes.isEmpty() ? QStringLiteral("none") : takes);
    }

    // A whole number between two bounds, which a refusal says as such.
    static bool isRange(const Json& schema)
    {
        // A type given as a list, even one holding just "integer", does not match and gets the
        // separate "at least" and "at most" refusals. Both keys must be present because
        // rangeRefusal reads them with [] from a const schema, which cannot add a missing one.
        return schema.value("type", Json()) == "integer" && schema.contains("minimum") && schema.contains("maximum");
    }

    QString rangeRefusal(const Json& schema, const QString& path) const
    {
        return named(path) + QStringLiteral(" must be a whole number from ") + quotedValue(schema["minimum"])
            + QStringLiteral(" to ") + quotedValue(schema["maximum"]);
    }

    // "<tool>.<path>" with list positions left out, as the wording's refusals are keyed.
    QString key(const QString& path) const
    {
        // The number goes but the brackets stay: for a tool "ask", "options[3].label" becomes
        // "ask.options[].label", so one entry in the wording serves every item.
        static const QRegularExpression position(QStringLiteral("\\[\\d+\\]"));
        return m_tool + u'.' + QString(path).replace(position, QStringLiteral("[]"));
    }

    QString absent(const QString& path) const
    {
        const auto refusal = m_wording.absentRefusals.constFind(key(path));
        if (refusal == m_wording.absentRefusals.constEnd())
            return named(path) + m_wording.absentWords;
        // The name is filled in only where the wording has a place for it; arg() on text without
        // one would log a warning.
        return refusal->contains(QLatin1String("%1")) ? refusal->arg(named(path)) : *refusal;
    }

    QString m_tool;
    // Held by reference, so the wording must outlive the checker; violation() uses the checker
    // within a single expression.
    const Wording& m_wording;
};

} // namespace

// Starts the walk at the root with an empty path. The result is the refusal text, or nullopt when
// no rule is broken, which includes a tool that declares no inputSchema.
std::optional<QString> violation(const Json& tool, const Json& arguments, const Wording& wording)
{
    const auto schema = tool.find("inputSchema");
    if (schema == tool.end())
        return std::nullopt;
    const auto name = tool.find("name");
    const QString toolName
        = name != tool.end() && name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString();
    return SchemaCheck(toolName, wording).value(arguments, *schema, {});
}

} // namespace mirovanti::MCPSchema
