#pragma once

// One transcript row, its message attachments, and the split of a sent
// message into text and attachment list.

#include "core/Foundation/Json.h"

#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

struct HarnessMessageAttachment {
    QString name;
    std::optional<QUrl> url;
    bool isImage = false;

    Json toJson() const;
    static HarnessMessageAttachment fromJson(const JsonDecoder& decoder);

    friend bool operator==(const HarnessMessageAttachment&, const HarnessMessageAttachment&) = default;
};

struct HarnessMessageContent {
    QString text;
    std::vector<HarnessMessageAttachment> attachments;

    // Takes apart the "Attached:" list the conversation appends to a sent
    // message; image entries take the locations of `images` in order.
    static HarnessMessageContent split(const QString& text, const std::vector<HarnessMessageAttachment>& images);

    friend bool operator==(const HarnessMessageContent&, const HarnessMessageContent&) = default;
};

// A transcript row. A value: copies are independent, and copies of an
// unchanged row share one cache of derived texts; every setter gives the
// row a fresh cache, so the cache's identity tells whether two rows still
// show the same thing.
class HarnessItem {
public:
    enum class Kind { user, context, assistant, thinking, tool, note };
    enum class Status { pending, ok, error };

    struct ThreadMessage {
        QString from;
        QString body;
        QString thread; // the sending thread's id, when the message names it
        friend bool operator==(const ThreadMessage&, const ThreadMessage&) = default;
    };

    struct Fields {
        QString id;
        Kind kind = Kind::note;
        QString text;
        bool foldsBeforeTool = false;
        std::vector<HarnessMessageAttachment> attachments;
        QString name;
        Json input = Json::object();
        QString summary;
        Status status = Status::pending;
        QString result;
        bool isError = false;
        std::optional<QString> parentID;
    };

    // Argument members tried, in order, for a tool call's one-line summary.
    static const QStringList argumentKeys;
    // Blocks the system wraps around context it adds to a message.
    static const QStringList harnessContextTags;

    explicit HarnessItem(Fields fields);
    HarnessItem(QString id, Kind kind, QString text = {});

    const QString& id() const { return m_fields.id; }
    Kind kind() const { return m_fields.kind; }
    const QString& text() const { return m_fields.text; }
    bool foldsBeforeTool() const { return m_fields.foldsBeforeTool; }
    const std::vector<HarnessMessageAttachment>& attachments() const { return m_fields.attachments; }
    const QString& name() const { return m_fields.name; }
    const Json& input() const { return m_fields.input; }
    const QString& summary() const { return m_fields.summary; }
    Status status() const { return m_fields.status; }
    const QString& result() const { return m_fields.result; }
    bool isError() const { return m_fields.isError; }
    const std::optional<QString>& parentID() const { return m_fields.parentID; }
    const Fields& fields() const { return m_fields; }

    void setKind(Kind kind);
    void setText(QString text);
    void appendText(QStringView piece);
    void setFoldsBeforeTool(bool folds);
    void setAttachments(std::vector<HarnessMessageAttachment> attachments);
    void setName(QString name);
    // Must be an object.
    void setInput(Json input);
    void setSummary(QString summary);
    void setStatus(Status status);
    void setResult(QString result);
    void setIsError(bool isError);
    void setParentID(std::optional<QString> parentID);

    // Same cache, or equal id, kind, text, fold flag, attachments, name,
    // status and result (input, summary, isError and parent take no part).
    friend bool operator==(const HarnessItem& a, const HarnessItem& b);
    // True exactly when one is an unchanged copy of the other.
    bool hasSameDisplay(const HarnessItem& other) const { return m_cache == other.m_cache; }

    bool hasVisibleText() const;
    QString argumentSummary() const;
    // The arguments as compact JSON with sorted keys; empty when there are none.
    QString argumentsJSON() const;
    std::optional<ThreadMessage> threadMessage() const;
    QString spokenText() const;
    QString foldedText() const;

    static QString strippingHarnessContext(const QString& text);

    // The stored form of kind and status in records that embed them:
    // {"tool":{}}. The wire form uses the bare name (toString).
    static Json storedJson(Kind kind);
    static Json storedJson(Status status);
    static Kind storedKind(const JsonDecoder& decoder);
    static Status storedStatus(const JsonDecoder& decoder);

private:
    struct DisplayCache;

    void renew();

    QString makeArgumentSummary() const;
    std::optional<ThreadMessage> makeThreadMessage() const;
    QString makeSpokenText() const;
    QString makeFoldedText() const;

    static QString readable(const QString& text);
    static std::optional<QString> attribute(const QString& name, QStringView text);
    static std::optional<QString> tagValue(const QString& tag, const QString& text);

    Fields m_fields;
    std::shared_ptr<DisplayCache> m_cache;
};

template <>
struct EnumNames<HarnessItem::Kind> {
    static constexpr std::pair<HarnessItem::Kind, const char*> table[] = {
        {HarnessItem::Kind::user, "user"},
        {HarnessItem::Kind::context, "context"},
        {HarnessItem::Kind::assistant, "assistant"},
        {HarnessItem::Kind::thinking, "thinking"},
        {HarnessItem::Kind::tool, "tool"},
        {HarnessItem::Kind::note, "note"},
    };
};

template <>
struct EnumNames<HarnessItem::Status> {
    static constexpr std::pair<HarnessItem::Status, const char*> table[] = {
        {HarnessItem::Status::pending, "pending"},
        {HarnessItem::Status::ok, "ok"},
        {HarnessItem::Status::error, "error"},
    };
};

} // namespace mirovanti
