#include "net/TNWebData.h"

#include <limits>

namespace {

constexpr std::size_t kShortestRecord = 5;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits only (an empty value too) that fit a signed 32-bit number; anything else is 0.
std::int32_t NumberOf(std::string_view value) {
    std::int64_t number = 0;
    for (char c : value) {
        if (!IsDigit(c))
            return 0;
        number = number * 10 + (c - '0');
        if (number > std::numeric_limits<std::int32_t>::max())
            return 0;
    }
    return static_cast<std::int32_t>(number);
}

// A backslash makes the next character literal; one at the very end is dropped.
std::string Unescaped(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            if (++i == value.size())
                break;
        }
        result += value[i];
    }
    return result;
}

// Position of the "]" that ends a value starting at `from`: the first "]" right after a ":".
// The name's own ":" counts, so "[name:]" has an empty value.
std::size_t RecordEnd(std::string_view text, std::size_t from) {
    for (std::size_t j = text.find(']', from); j != std::string_view::npos;
         j = text.find(']', j + 1)) {
        if (text[j - 1] == ':')
            return j;
    }
    return std::string_view::npos;
}

} // namespace

void TNWebData::Clear() {
    items_.clear();
}

bool TNWebData::Add(const TNString& name, const TNString& value, std::int32_t number) {
    if (count() >= kMaxItems)
        return false;
    auto item = std::make_unique<TNWebDataItem>();
    item->name.Assign(name);
    item->value.Assign(value);
    item->number = number;
    items_.push_back(std::move(item));
    return true;
}

int TNWebData::Parse(std::string_view text) {
    if (text.size() < kShortestRecord)
        return count();
    std::size_t open = text.find('[');
    while (open != std::string_view::npos && count() < kMaxItems) {
        const std::size_t colon = text.find(':', open);
        if (colon == std::string_view::npos)
            break;
        const std::size_t close = RecordEnd(text, colon + 1);
        if (close == std::string_view::npos)
            break;
        const std::string_view name = text.substr(open + 1, colon - open - 1);
        // "[name:]" has no value part at all; otherwise the value stops before the ending ":".
        const std::string_view value =
            close == colon + 1 ? std::string_view() : text.substr(colon + 1, close - colon - 2);
        const bool escaped = value.find('\\') != std::string_view::npos;
        Add(TNString(name), TNString(escaped ? Unescaped(value) : std::string(value)),
            NumberOf(value));
        open = text.find('[', close + 1);
    }
    return count();
}

int TNWebData::Find(std::string_view name, int start) const {
    if (start < 0)
        return -1;
    for (int i = start; i < count(); ++i) {
        if (item(i).name.view() == name)
            return i;
    }
    return -1;
}

void TNWebData::CopyFrom(const TNWebData& other) {
    if (&other == this)
        return;
    Clear();
    for (const auto& source : other.items_)
        Add(source->name, source->value, source->number);
}
