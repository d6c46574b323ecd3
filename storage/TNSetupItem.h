#pragma once

#include "core/TNString.h"
#include "core/TNStringList.h"
#include "core/TNTime.h"

#include <cstdint>
#include <vector>

class TNFile;

// One typed value of a record file: a type code, a key and the value the type calls for.
// In a file an item is the type (1 byte), the key (8-bit prefixed string), then the value.
class TNSetupItem {
public:
    enum Type : std::int32_t {
        kNone = 0,
        kSmallInt = 1, // 1 byte
        kInt16 = 2,    // 2 bytes
        kInt32 = 3,    // 4 bytes, full signed range
        kBool = 4,     // 1 byte
        kText8 = 50,   // texts with an 8-, 16- or 32-bit length prefix
        kText16 = 51,
        kText32 = 52,
        kDate = 90,
        kTime = 91, // with seconds, without milliseconds
        kDateTime = 92,
        kIntArray32 = 100, // count (4 bytes), then the elements in 4, 1 or 2 bytes
        kIntArray8 = 101,
        kIntArray16 = 102,
        kTextList32 = 110, // count (4 bytes), then each entry with a 32-, 8- or 16-bit prefix
        kTextList8 = 111,
        kTextList16 = 112,
    };
    // No array or list in a record file can be larger than this: a damaged or hostile count
    // cannot make one item take more than a few MB. No part of the program stores long lists.
    static constexpr int kMaxElements = 1 << 16;

    std::int32_t type = kNone;
    TNString key;
    // The number of the integer and boolean types; the element count of arrays and lists.
    std::int32_t value = 0;
    TNString text;
    TNTime time;
    std::vector<std::int32_t> intArray;
    TNStringList stringList;

    void Reset();
    // Only for the array types; keeps the first min(old, n) elements and sets value to n.
    // Other types or n out of range: value 0 and false.
    bool ResizeIntArray(int n);
    // Only for the list types; grows with empty texts or drops the entries beyond n.
    bool ResizeStringList(int n);
    void CopyFrom(const TNSetupItem& other);

    // False when the file ended inside the item or its count was absurd for the file; the item is
    // then left reset.
    bool ReadItem(TNFile& file);
    bool WriteItem(TNFile& file) const;

    static bool IsArrayType(std::int32_t type) {
        return type >= kIntArray32 && type <= kIntArray16;
    }
    static bool IsListType(std::int32_t type) { return type >= kTextList32 && type <= kTextList16; }

private:
    bool ReadElements(TNFile& file);
    bool WriteElements(TNFile& file) const;
};
