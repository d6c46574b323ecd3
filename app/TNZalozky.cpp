/*
 * Keeps the tabs as owned heap objects and their status texts in a separate fixed array of 16
 * slots, indexed by tab index whether or not that tab exists.
 */
#include "app/TNZalozky.h"

int TNZalozky::Add(std::string caption, std::string pageName, std::string frameName) {
    auto tab = std::make_unique<TNZalozka>();
    // Numbers keep rising and are never reused by this list.
    tab->number = nextNumber_++;
    tab->caption = std::move(caption);
    tab->pageName = std::move(pageName);
    tab->frameName = std::move(frameName);
    tabs_.push_back(std::move(tab));
    return count() - 1;
}

void TNZalozky::Select(int index) {
    for (const std::unique_ptr<TNZalozka>& tab : tabs_)
        tab->active = false;
    // With no tabs, -1 becomes 0 and is kept as the active index, yet no tab gets the flag.
    if (index == -1)
        index = 0;
    if (IsIndex(index))
        tabs_[static_cast<std::size_t>(index)]->active = true;
    active_ = index;
}

bool TNZalozky::SetStatus(int index, std::string text) {
    if (index < 0 || index >= kMaxStatusTexts)
        return false;
    statusTexts_[static_cast<std::size_t>(index)] = std::move(text);
    // True tells the caller that the text the status bar shows has changed.
    return index == active_;
}

const std::string& TNZalozky::Status(int index) const {
    // A static empty string, so a reference can still be returned for an index outside 0..15.
    static const std::string kNone;
    if (index < 0 || index >= kMaxStatusTexts)
        return kNone;
    return statusTexts_[static_cast<std::size_t>(index)];
}
