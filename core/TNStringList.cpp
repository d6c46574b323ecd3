/*
 * Each string lives in its own heap allocation, so references returned by Add and operator[] stay
 * valid while the list grows. Removing an index out of range does nothing.
 */
#include "core/TNStringList.h"

TNString& TNStringList::Add(std::string_view bytes) {
    items_.push_back(std::make_unique<TNString>(bytes));
    return *items_.back();
}

void TNStringList::RemoveAt(int i) {
    if (i < 0 || i >= count())
        return;
    items_.erase(items_.begin() + i);
}

void TNStringList::Resize(int n) {
    // A negative size counts as zero and empties the list.
    const auto wanted = static_cast<std::size_t>(n > 0 ? n : 0);
    if (wanted < items_.size()) {
        items_.resize(wanted);
        return;
    }
    items_.reserve(wanted);
    while (items_.size() < wanted)
        items_.push_back(std::make_unique<TNString>());
}
