/*
 * Builds the record that ties a design to its Work project, host and folders, and carries it to
 * and from JSON. Paths are tidied as text alone, since they belong to a host that may be another
 * machine. Decoding bypasses the constructor that tidies, so a decoded path keeps its spelling.
 */
#include "core/Design/WorkDesignContext.h"

#include <QDir>

namespace mirovanti {

QString standardizedDesignPath(const QString& path)
{
    // Works on the text without touching a disk: "/srv/app/./x/../" becomes "/srv/app".
    return QDir::cleanPath(path);
}

WorkDesignContext::WorkDesignContext(const QUuid& workProjectID, const QString& hostID, const QString& workRoot,
                                     const std::optional<QUuid>& designID, const std::optional<QString>& designRoot)
    : workProjectID(workProjectID)
    , hostID(hostID)
    , workRoot(standardizedDesignPath(workRoot))
    , designID(designID)
    , designRoot(designRoot.value_or(workRoot + QStringLiteral("/.mirovanti/design")))
{
}

Json WorkDesignContext::toJson() const
{
    Json json {{"workProjectID", uuidText(workProjectID).toStdString()},
               {"hostID", hostID.toStdString()},
               {"workRoot", workRoot.toStdString()},
               {"designRoot", designRoot.toStdString()}};
    // Without a design the key is left out, and decodeIfPresent reads that back as none.
    if (designID)
        json["designID"] = uuidText(*designID).toStdString();
    return json;
}

WorkDesignContext WorkDesignContext::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    WorkDesignContext context;
    context.workProjectID = keyed.decode<QUuid>("workProjectID");
    context.hostID = keyed.decode<QString>("hostID");
    context.workRoot = keyed.decode<QString>("workRoot");
    context.designID = keyed.decodeIfPresent<QUuid>("designID");
    context.designRoot = keyed.decode<QString>("designRoot");
    return context;
}

} // namespace mirovanti
