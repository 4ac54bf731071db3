#include "platform/PropertyList.h"

#include "DescriptorTransfer.h"
#include "FileDescriptor.h"
#include "platform/StoreFile.h"
#include "resource/XLibplistCalls.h"
#include "resource/XPropertyListParser.h"

#include <QDateTime>
#include <QTimeZone>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Nesting deeper than this is refused rather than followed.
constexpr int kMaximumDepth = kXPropertyListMaximumDepth;
// Dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime &ReferenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

using PlistNode = XPlistPtr;

struct FreeDeleter {
    void operator()(void *memory) const { std::free(memory); }
};

std::optional<QVariant> ToVariant(plist_t node, int depth) {
    if (depth > kMaximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        std::unique_ptr<void, FreeDeleter> iteratorOwner(iterator);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            std::unique_ptr<char, FreeDeleter> keyOwner(key);
            if (!value)
                break;
            auto converted = ToVariant(value, depth + 1);
            if (!converted || !key)
                return std::nullopt;
            map.insert(QString::fromUtf8(key), *converted);
        }
        return QVariant(map);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t index = 0; index < count; ++index) {
            auto converted = ToVariant(plist_array_get_item(node, index), depth + 1);
            if (!converted)
                return std::nullopt;
            list.append(*converted);
        }
        return QVariant(list);
    }
    case PLIST_STRING: {
        // By pointer and length: libplist asserts that a copied string holds no NUL byte.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(text ? text : "", text ? qsizetype(length) : 0));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        // Signed integers are kept as their two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(static_cast<qlonglong>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        return QVariant(ReferenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000));
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        std::unique_ptr<char, FreeDeleter> owner(bytes);
        return QVariant(QByteArray(bytes, bytes ? qsizetype(length) : 0));
    }
    default:
        return std::nullopt;
    }
}

PlistNode FromVariant(const QVariant &value, int depth) {
    if (depth > kMaximumDepth)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        PlistNode dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            PlistNode item = FromVariant(entry.value(), depth + 1);
            if (!item)
                return nullptr;
            plist_dict_set_item(dict.get(), entry.key().toUtf8().constData(), item.release());
        }
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistNode array(plist_new_array());
        for (const QVariant &element : value.toList()) {
            PlistNode item = FromVariant(element, depth + 1);
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    case QMetaType::QString:
        return PlistNode(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::Bool:
        return PlistNode(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
        return PlistNode(XNewPropertyListInteger(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return PlistNode(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistNode(plist_new_real(value.toDouble()));
    case QMetaType::QDateTime: {
        const qint64 milliseconds = ReferenceDate().msecsTo(value.toDateTime());
        const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
        if (seconds < INT32_MIN || seconds > INT32_MAX)
            return nullptr;
        return PlistNode(plist_new_date(static_cast<int32_t>(seconds),
                                        static_cast<int32_t>((milliseconds - seconds * 1000) * 1000)));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistNode(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    default:
        return nullptr;
    }
}

} // namespace

XPlistPtr ReadPropertyListNode(const QString &path, PropertyListFailure *failure) {
    PropertyListFailure ignored;
    PropertyListFailure &reason = failure ? *failure : ignored;
    reason = PropertyListFailure::None;
    // Opened without blocking, so that a FIFO in the list's place is seen for what it is.
    Descriptor file(::open(path.toStdString().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!file.Valid()) {
        reason = errno == ENOENT ? PropertyListFailure::Missing : PropertyListFailure::Damaged;
        if (errno == ENXIO || errno == EISDIR)
            reason = PropertyListFailure::NotRegularFile;
        return nullptr;
    }
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = PropertyListFailure::NotRegularFile;
        return nullptr;
    }
    reason = status.st_size == 0 ? PropertyListFailure::Empty : PropertyListFailure::Damaged;
    if (status.st_size <= 0 || uint64_t(status.st_size) > kXPropertyListMaximumBytes)
        return nullptr;
    std::string bytes(size_t(status.st_size), '\0');
    if (!ReadFromDescriptor(file.Get(), bytes.data(), bytes.size()))
        return nullptr;
    PlistNode root = XParsePropertyList(bytes.data(), bytes.size());
    if (root)
        reason = PropertyListFailure::None;
    return root;
}

std::optional<QVariant> ReadPropertyList(const QString &path, PropertyListFailure *failure) {
    PropertyListFailure ignored;
    PropertyListFailure &reason = failure ? *failure : ignored;
    const PlistNode root = ReadPropertyListNode(path, &reason);
    if (!root)
        return std::nullopt;
    std::optional<QVariant> value = ToVariant(root.get(), 0);
    if (!value)
        reason = PropertyListFailure::Damaged;
    return value;
}

std::optional<QVariant> PropertyListValue(plist_t node) {
    return ToVariant(node, 0);
}

XPlistPtr PropertyListNode(const QVariant &value) {
    return FromVariant(value, 0);
}

bool WritePropertyList(const QString &path, const QVariant &root) {
    const PlistNode node = FromVariant(root, 0);
    return node && WritePropertyListNode(path, node.get());
}

bool WritePropertyListNode(const QString &path, plist_t node) {
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        return false;
    const std::string bytes(xml, length);
    XFreePropertyListMemory(xml);
    return WriteStoreFile(path.toStdString(), bytes);
}
