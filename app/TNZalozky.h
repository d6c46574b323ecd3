#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One tab of the main window: a page of its notebook with a status text of its own.
struct TNZalozka {
    std::int32_t number = 0;
    std::string caption;
    std::string pageName;
    std::string frameName;
    std::int32_t reserved = -1;
    bool active = false;
};

// The tab list and the status text of each tab; the active tab's text is what the status bar's
// wide panel shows. Texts are Windows-1250 bytes.
class TNZalozky {
public:
    static constexpr int kMaxStatusTexts = 16;

    // Appends a tab numbered in order of creation; its index.
    int Add(std::string caption, std::string pageName, std::string frameName);
    int count() const { return static_cast<int>(tabs_.size()); }
    bool IsIndex(int index) const { return index >= 0 && index < count(); }
    const TNZalozka& operator[](int index) const { return *tabs_[static_cast<std::size_t>(index)]; }

    // Makes the tab active (-1 means the first); the others lose their active flag. The index
    // is kept even when no such tab exists.
    void Select(int index);
    int activeIndex() const { return active_; }

    // Keeps the text of a tab 0..15; true when that tab is the active one.
    bool SetStatus(int index, std::string text);
    // The text of a tab 0..15; empty for any other index.
    const std::string& Status(int index) const;
    const std::string& ActiveStatus() const { return Status(active_); }

private:
    std::vector<std::unique_ptr<TNZalozka>> tabs_;
    std::int32_t nextNumber_ = 0;
    int active_ = -1;
    std::array<std::string, kMaxStatusTexts> statusTexts_;
};
