/*
 * Carries a project row through a drag as a small JSON record of its id and applies the drop to
 * the store. Both drop() methods refuse a read-only store, then read the record through from() and
 * decode(), which give none for foreign or malformed data.
 */
#include "app/Views/Sidebar/SidebarProjectDrag.h"

#include "core/Foundation/Json.h"
#include "app/Store/ProjectStore.h"

#include <QMimeData>

namespace mirovanti {

QByteArray SidebarProjectDrag::encoded() const
{
    return dumpJson(Json {{"id", id}});
}

std::optional<SidebarProjectDrag> SidebarProjectDrag::decode(const QByteArray& bytes)
{
    // With exceptions turned off, bad text yields a discarded value, which is not an object and
    // fails the next check.
    const Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    const auto member = value.find("id");
    if (member == value.end() || !member->is_string())
        return std::nullopt;
    const auto id = parseUuid(QString::fromStdString(member->get<std::string>()));
    if (!id)
        return std::nullopt;
    return SidebarProjectDrag {*id};
}

QMimeData* SidebarProjectDrag::mimeData() const
{
    auto* data = new QMimeData;
    data->setData(mimeType, encoded());
    // The object has no parent, so the caller owns it until it hands it on, for example to a
    // QDrag.
    return data;
}

std::optional<SidebarProjectDrag> SidebarProjectDrag::from(const QMimeData& data)
{
    // One record per payload: a list of records, like any other text, is refused.
    if (!data.hasFormat(mimeType))
        return std::nullopt;
    return decode(data.data(mimeType));
}

bool SidebarProjectDrop::drop(ProjectStore& store, const QMimeData& data) const
{
    if (store.isReadOnly())
        return false;
    const auto drag = SidebarProjectDrag::from(data);
    return drag && store.moveProject(drag->id, areaID, before);
}

bool SidebarPinDrop::drop(ProjectStore& store, const QMimeData& data) const
{
    if (store.isReadOnly())
        return false;
    const auto drag = SidebarProjectDrag::from(data);
    // An unknown id is refused here, because the drop reports success without a result from
    // setPinned().
    if (!drag || !store.index(drag->id))
        return false;
    store.setPinned(true, drag->id);
    return true;
}

} // namespace mirovanti
