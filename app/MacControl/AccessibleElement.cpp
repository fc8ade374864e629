#include "app/MacControl/AccessibleElement.h"

#include <QDBusArgument>
#include <QHash>
#include <QTextBoundaryFinder>

namespace mirovanti::MacControl {
namespace {

const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString valueInterface = QStringLiteral("org.a11y.atspi.Value");

constexpr int atspiStateChecked = 4;
constexpr int atspiStateEnabled = 8;
constexpr int atspiStateFocused = 12;
constexpr int atspiStateMultiLine = 17;
constexpr int atspiStateSingleLine = 26;
constexpr uint atspiText = 61;
constexpr int atspiStateCheckable = 41;
constexpr uint atspiCoordsOnScreen = 0;

// The words replies use for an element's kind: AT-SPI's roles under the AX
// names, so that every desktop reads alike. The transparent ones stand for
// containers that add no line and no level.
const QHash<uint, QString>& axRoles()
{
    static const QHash<uint, QString> table = {
        { 43, QStringLiteral("AXButton") }, // push button
        { 79, QStringLiteral("AXTextField") }, // entry
        { 40, QStringLiteral("AXTextField") }, // password text
        { atspiText, QStringLiteral("AXTextArea") }, // text; a single-line one is a text field, see role()
        { 7, QStringLiteral("AXCheckBox") }, // check box
        { 44, QStringLiteral("AXRadioButton") }, // radio button
        { 11, QStringLiteral("AXPopUpButton") }, // combo box
        { 88, QStringLiteral("AXLink") }, // link
        { 51, QStringLiteral("AXSlider") }, // slider
        { 52, QStringLiteral("AXStepper") }, // spin button
        { 37, QStringLiteral("AXTab") }, // page tab
        { 56, QStringLiteral("AXCell") }, // table cell
        { 90, QStringLiteral("AXRow") }, // table row
        { 62, QStringLiteral("AXToggle") }, // toggle button
        { 29, QStringLiteral("AXStaticText") }, // label
        { 23, QStringLiteral("AXWindow") }, // frame
        { 16, QStringLiteral("AXWindow") }, // dialog
        { 69, QStringLiteral("AXWindow") }, // window
        { 75, QStringLiteral("AXApplication") }, // application
        { atspiMenuBar, QStringLiteral("AXMenuBar") },
        { atspiMenu, QStringLiteral("AXMenu") },
        { atspiPopupMenu, QStringLiteral("AXMenu") },
        { atspiMenuItem, QStringLiteral("AXMenuItem") },
        { atspiCheckMenuItem, QStringLiteral("AXMenuItem") },
        { atspiRadioMenuItem, QStringLiteral("AXMenuItem") },
        { 39, QStringLiteral("AXGroup") }, // panel
        { 20, QStringLiteral("AXGroup") }, // filler
        { 49, QStringLiteral("AXScrollArea") }, // scroll pane
        { 53, QStringLiteral("AXSplitGroup") }, // split pane
        { 63, QStringLiteral("AXToolbar") }, // tool bar
        { 67, QStringLiteral("AXUnknown") }, // unknown
    };
    return table;
}

// Roles whose elements are checked or not even where the toolkit does not
// say they can be: check box, radio button, toggle button and the menu items.
bool checkableRole(uint role)
{
    return role == 7 || role == 44 || role == 62 || role == atspiCheckMenuItem || role == atspiRadioMenuItem;
}

// "tree table" → "AXTreeTable", for the roles the table leaves out.
QString axName(const QString& roleName)
{
    QString name = QStringLiteral("AX");
    for (const QString& word : roleName.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        name += word.left(1).toUpper() + word.mid(1);
    return name == QLatin1String("AX") ? QStringLiteral("AXUnknown") : name;
}

} // namespace

QString clipped(const QString& text, int count)
{
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, flat);
    int characters = 0;
    for (qsizetype at = boundaries.toNextBoundary(); at > 0; at = boundaries.toNextBoundary()) {
        if (++characters == count && at < flat.size())
            return flat.left(at) + QStringLiteral("…");
    }
    return flat;
}

AccessibleElement::AccessibleElement(AccessibleReader& reader, AccessibleRef ref)
    : m_reader(reader)
    , m_ref(std::move(ref))
{
}

uint AccessibleElement::atspiRole()
{
    if (!m_role) {
        const std::optional<QVariantList> reply = m_reader.call(m_ref, accessible, QStringLiteral("GetRole"));
        m_role = reply && !reply->isEmpty() ? reply->first().toUInt() : 67;
    }
    return *m_role;
}

QString AccessibleElement::role()
{
    // GTK marks its entries single-line; Qt marks only its multi-line editors.
    if (atspiRole() == atspiText
        && (state(atspiStateSingleLine).value_or(false) || !state(atspiStateMultiLine).value_or(true)))
        return QStringLiteral("AXTextField");
    const auto known = axRoles().constFind(atspiRole());
    if (known != axRoles().constEnd())
        return *known;
    const std::optional<QVariantList> name = m_reader.call(m_ref, accessible, QStringLiteral("GetRoleName"));
    return axName(name && !name->isEmpty() ? name->first().toString() : QString());
}

QString AccessibleElement::title()
{
    return m_reader.name(m_ref);
}

QString AccessibleElement::description()
{
    return m_reader.property(m_ref, accessible, QStringLiteral("Description")).value_or(QVariant()).toString();
}

bool AccessibleElement::offers(const QString& interface)
{
    if (!m_interfaces) {
        const std::optional<QVariantList> reply = m_reader.call(m_ref, accessible, QStringLiteral("GetInterfaces"));
        m_interfaces = reply && !reply->isEmpty() ? reply->first().toStringList() : QStringList();
    }
    return m_interfaces->contains(interface);
}

std::optional<QString> AccessibleElement::value()
{
    if (offers(textInterface)) {
        const std::optional<QVariantList> text = m_reader.call(m_ref, textInterface, QStringLiteral("GetText"), { 0, -1 });
        if (text && !text->isEmpty())
            return text->first().toString();
    }
    if (offers(valueInterface)) {
        if (const std::optional<QVariant> number = m_reader.property(m_ref, valueInterface, QStringLiteral("CurrentValue")))
            return QString::number(number->toDouble());
    }
    return std::nullopt;
}

std::optional<bool> AccessibleElement::state(int bit)
{
    if (!m_states)
        m_states = m_reader.states(m_ref);
    if (!*m_states)
        return std::nullopt;
    return (**m_states >> bit) & 1;
}

std::optional<bool> AccessibleElement::checked()
{
    if (!checkableRole(atspiRole()) && !state(atspiStateCheckable).value_or(false))
        return std::nullopt;
    return state(atspiStateChecked);
}

std::optional<bool> AccessibleElement::enabled()
{
    return state(atspiStateEnabled);
}

std::optional<bool> AccessibleElement::focused()
{
    return state(atspiStateFocused);
}

std::optional<QRect> AccessibleElement::extents()
{
    const std::optional<QVariantList> reply = m_reader.call(m_ref, QStringLiteral("org.a11y.atspi.Component"),
                                                            QStringLiteral("GetExtents"), { atspiCoordsOnScreen });
    if (!reply || reply->isEmpty())
        return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    const QDBusArgument box = reply->first().value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

std::optional<QPoint> AccessibleElement::centre()
{
    const std::optional<QRect> box = extents();
    if (!box || box->width() <= 0 || box->height() <= 0)
        return std::nullopt;
    return QPoint(box->x() + box->width() / 2, box->y() + box->height() / 2);
}

QStringList AccessibleElement::actions()
{
    const std::optional<QVariantList> reply
        = m_reader.call(m_ref, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    QStringList names;
    if (!reply || reply->isEmpty())
        return names;
    const QDBusArgument list = reply->first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString name, description, keys;
        list.beginStructure();
        list >> name >> description >> keys;
        list.endStructure();
        names << name;
    }
    list.endArray();
    return names;
}

QMap<QString, QString> AccessibleElement::attributes()
{
    QMap<QString, QString> attributes;
    const std::optional<QVariantList> reply = m_reader.call(m_ref, accessible, QStringLiteral("GetAttributes"));
    if (reply && !reply->isEmpty())
        reply->first().value<QDBusArgument>() >> attributes;
    return attributes;
}

QString AccessibleElement::label()
{
    QStringList parts;
    QString name = title();
    if (name.isEmpty())
        name = description();
    if (!name.isEmpty())
        parts << QStringLiteral("“") + clipped(name, 60) + QStringLiteral("”");
    const std::optional<QString> text = value();
    if (text && !text->isEmpty())
        parts << QStringLiteral("[value=") + clipped(*text, 40) + QStringLiteral("]");
    else if (const std::optional<bool> on = checked())
        parts << (*on ? QStringLiteral("[on]") : QStringLiteral("[off]"));
    if (enabled() == false)
        parts << QStringLiteral("[disabled]");
    return parts.join(QLatin1Char(' '));
}

bool AccessibleElement::doAction(int index)
{
    const std::optional<QVariantList> reply
        = m_reader.call(m_ref, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), { index });
    return reply && !reply->isEmpty() && reply->first().toBool();
}

bool AccessibleElement::setText(const QString& text)
{
    const QString editable = QStringLiteral("org.a11y.atspi.EditableText");
    if (!offers(editable))
        return false;
    const std::optional<QVariantList> reply = m_reader.call(m_ref, editable, QStringLiteral("SetTextContents"), { text });
    return reply && !reply->isEmpty() && reply->first().toBool();
}

bool AccessibleElement::grabFocus()
{
    const std::optional<QVariantList> reply
        = m_reader.call(m_ref, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
    return reply && !reply->isEmpty() && reply->first().toBool();
}

} // namespace mirovanti::MacControl
