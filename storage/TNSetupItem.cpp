/*
 * Reads, writes, resizes and copies one typed item, with the file layout chosen by its type code:
 * a fixed-width number, a prefixed text, a date or time form, or a 4-byte count followed by
 * elements. Small helpers map a type code to its element width, prefix width and number width.
 * Reading resets the item first and again on any failure, so a failed read leaves an empty item.
 * Counts are checked against kMaxElements and the bytes left in the file before anything is
 * allocated. The type must already be set when ResizeIntArray or ResizeStringList is called, since
 * both refuse other types.
 */
#include "storage/TNSetupItem.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"

namespace {

// Bytes per element of the array types.
int ElementWidth(std::int32_t type) {
    switch (type) {
    case TNSetupItem::kIntArray8:
        return 1;
    case TNSetupItem::kIntArray16:
        return 2;
    default:
        return 4;
    }
}

// Length-prefix width in bits of the text and list types.
int PrefixBits(std::int32_t type) {
    switch (type) {
    case TNSetupItem::kText8:
    case TNSetupItem::kTextList8:
        return 8;
    case TNSetupItem::kText16:
    case TNSetupItem::kTextList16:
        return 16;
    default:
        return 32;
    }
}

// Byte width of the number types in the file; kInt32 and any other code fall to 4.
int NumberWidth(std::int32_t type) {
    switch (type) {
    case TNSetupItem::kSmallInt:
        return 1;
    case TNSetupItem::kInt16:
        return 2;
    default:
        return 4;
    }
}

// Relies on the three text codes being consecutive, 50 to 52.
bool IsTextType(std::int32_t type) {
    return type >= TNSetupItem::kText8 && type <= TNSetupItem::kText32;
}

// A count the rest of the file cannot hold (each element needs at least minBytes) is absurd.
bool CountFits(std::uint32_t count, std::uint64_t minBytes, const TNFile& file) {
    // The count is capped first, so the product stays small; e.g. kIntArray16 with count 1000
    // needs 2000 bytes left, and 70000 entries fail whatever remains.
    return count <= static_cast<std::uint32_t>(TNSetupItem::kMaxElements) &&
           count * minBytes <= file.remaining();
}

} // namespace

void TNSetupItem::Reset() {
    type = kNone;
    key.Assign("");
    value = 0;
    text.Assign("");
    time = TNTime{};
    intArray.clear();
    stringList.Clear();
}

bool TNSetupItem::ResizeIntArray(int n) {
    if (!IsArrayType(type) || n < 0 || n > kMaxElements) {
        value = 0;
        return false;
    }
    // New elements start at 0; shrinking drops the tail.
    intArray.resize(static_cast<std::size_t>(n), 0);
    value = n;
    return true;
}

bool TNSetupItem::ResizeStringList(int n) {
    if (!IsListType(type) || n < 0 || n > kMaxElements) {
        value = 0;
        return false;
    }
    stringList.Resize(n);
    value = n;
    return true;
}

// Resets first so nothing of the old contents survives; the type is copied before the elements
// because ResizeStringList checks it.
void TNSetupItem::CopyFrom(const TNSetupItem& other) {
    Reset();
    type = other.type;
    key.Assign(other.key);
    text.Assign(other.text);
    time.CopyFrom(other.time);
    if (IsArrayType(type)) {
        intArray = other.intArray;
        value = other.value;
    } else if (IsListType(type)) {
        // The list is rebuilt entry by entry with Assign rather than copied as a whole.
        ResizeStringList(other.stringList.count());
        for (int i = 0; i < other.stringList.count(); ++i)
            stringList[i].Assign(other.stringList[i]);
    } else {
        value = other.value;
    }
}

bool TNSetupItem::ReadItem(TNFile& file) {
    Reset();
    // Read unsigned, so an unknown code such as 7 is kept as is and read as an item with a key and
    // no value.
    type = static_cast<std::int32_t>(TNCommon::ReadUInt(1, file));
    bool ok = file.ok() && key.ReadFromFile(file, 8, true);
    if (ok) {
        switch (type) {
        case kSmallInt:
        case kInt16:
        case kInt32:
            // Read unsigned, so kSmallInt gives 0 to 255 and kInt16 gives 0 to 65535, the ranges
            // FitsType accepts; a 4-byte read cast back covers kInt32's signed range.
            value = static_cast<std::int32_t>(TNCommon::ReadUInt(NumberWidth(type), file));
            break;
        case kBool:
            value = TNCommon::ReadUInt(1, file) != 0 ? 1 : 0;
            break;
        case kText8:
        case kText16:
        case kText32:
            ok = text.ReadFromFile(file, PrefixBits(type), true);
            break;
        case kDate:
            ok = time.ReadDate(file);
            break;
        case kTime:
            ok = time.ReadTime(file, true, false);
            break;
        case kDateTime:
            ok = time.ReadDateTime(file, true, false);
            break;
        default:
            if (IsArrayType(type) || IsListType(type))
                ok = ReadElements(file);
            break;
        }
    }
    // file.ok() is checked too because the number reads report failure only through the file
    // state.
    if (!ok || !file.ok()) {
        Reset();
        return false;
    }
    return true;
}

bool TNSetupItem::ReadElements(TNFile& file) {
    const std::uint32_t count = TNCommon::ReadUInt(4, file);
    const bool isArray = IsArrayType(type);
    // Every list entry carries at least its length prefix.
    const std::uint64_t minBytes = isArray ? ElementWidth(type) : PrefixBits(type) / 8;
    if (!file.ok() || !CountFits(count, minBytes, file))
        return false;
    const int n = static_cast<int>(count);
    if (isArray) {
        // Works because ReadItem has already set the type to an array type.
        ResizeIntArray(n);
        for (int i = 0; i < n && file.ok(); ++i)
            intArray[static_cast<std::size_t>(i)] =
                static_cast<std::int32_t>(TNCommon::ReadUInt(ElementWidth(type), file));
        return file.ok();
    }
    ResizeStringList(n);
    for (int i = 0; i < n; ++i)
        if (!stringList[i].ReadFromFile(file, PrefixBits(type), true))
            return false;
    return true;
}

// The count written is the real element count, not value, so the two cannot disagree in the file.
bool TNSetupItem::WriteElements(TNFile& file) const {
    if (IsArrayType(type)) {
        const int n = static_cast<int>(intArray.size());
        bool ok = TNCommon::WriteUInt(static_cast<std::uint32_t>(n), 4, file);
        for (int i = 0; i < n && ok; ++i)
            ok = TNCommon::WriteUInt(
                static_cast<std::uint32_t>(intArray[static_cast<std::size_t>(i)]),
                ElementWidth(type), file);
        return ok;
    }
    bool ok = TNCommon::WriteUInt(static_cast<std::uint32_t>(stringList.count()), 4, file);
    for (int i = 0; i < stringList.count() && ok; ++i)
        ok = stringList[i].WriteToFile(file, PrefixBits(type), true);
    return ok;
}

bool TNSetupItem::WriteItem(TNFile& file) const {
    bool ok = TNCommon::WriteUInt(static_cast<std::uint32_t>(type), 1, file) &&
              key.WriteToFile(file, 8, true);
    if (!ok)
        return false;
    switch (type) {
    case kSmallInt:
    case kInt16:
    case kInt32:
        // Only the low bytes survive in the narrow types.
        return TNCommon::WriteUInt(static_cast<std::uint32_t>(value), NumberWidth(type), file);
    case kBool:
        // Any nonzero value is written as 1, matching how ReadItem reads a boolean back.
        return TNCommon::WriteUInt(value != 0 ? 1 : 0, 1, file);
    case kDate:
        return time.WriteDate(file);
    case kTime:
        return time.WriteTime(file, true, false);
    case kDateTime:
        return time.WriteDateTime(file, true, false);
    default:
        if (IsTextType(type))
            return text.WriteToFile(file, PrefixBits(type), true);
        if (IsArrayType(type) || IsListType(type))
            return WriteElements(file);
        // Unknown codes are written as type and key only, the same shape ReadItem accepts for
        // them.
        return true; // other codes carry no value
    }
}
