#pragma once

#include "core/TNString.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// One bracketed record of a reply: "[" name ":" value ":]".
class TNWebDataItem {
public:
    TNString name;
    TNString value;          // escapes removed
    std::int32_t number = 0; // the value as a decimal number when it is digits only, else 0
};

// A reply of the update service parsed into its records, in order of appearance.
class TNWebData {
public:
    // A reply cannot bring more records than this; the rest is ignored.
    static constexpr int kMaxItems = 65536;

    int count() const { return static_cast<int>(items_.size()); }
    const TNWebDataItem& item(int index) const { return *items_[static_cast<std::size_t>(index)]; }

    void Clear();
    bool Add(const TNString& name, const TNString& value, std::int32_t number);
    // Appends the records found in the text; returns the count afterwards.
    int Parse(std::string_view text);
    int Parse(const TNString& text) { return Parse(text.view()); }
    // Index of the first item at or after start whose name equals name exactly, or -1.
    int Find(std::string_view name, int start = 0) const;
    void CopyFrom(const TNWebData& other);

private:
    std::vector<std::unique_ptr<TNWebDataItem>> items_;
};
