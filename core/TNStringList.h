#pragma once

#include "core/TNString.h"

#include <memory>
#include <vector>

// An owning list of strings; lookups return an index or -1.
class TNStringList {
public:
    int count() const { return static_cast<int>(items_.size()); }
    TNString& operator[](int i) { return *items_[static_cast<std::size_t>(i)]; }
    const TNString& operator[](int i) const { return *items_[static_cast<std::size_t>(i)]; }

    TNString& Add(std::string_view bytes = {});
    void RemoveAt(int i);
    void Clear() { items_.clear(); }
    // Grows with empty strings or drops the entries beyond n.
    void Resize(int n);

private:
    std::vector<std::unique_ptr<TNString>> items_;
};
