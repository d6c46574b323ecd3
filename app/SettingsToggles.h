#pragma once

#include "platform/Autostart.h"

#include <functional>
#include <string>
#include <vector>

struct TNContext;

// The user's choices in the "Zobrazit" and "Nastavení" menus and the after-send items of "SMS".
// Every item is a view of a stored setting: choosing it stores first and then ticks the item
// from the stored value, so a tick never shows what was not stored. Runs on the window thread.
class SettingsToggles {
public:
    // "PoziceFastu": the quick panel hidden, at the top, at the bottom.
    static constexpr int kQuickPanelHidden = 0;
    static constexpr int kQuickPanelTop = 1;
    static constexpr int kQuickPanelBottom = 3;
    // "PoziceSidebaru": the contacts sidebar hidden, docked right, docked left.
    static constexpr int kSidebarHidden = 0;
    static constexpr int kSidebarRight = 2;
    static constexpr int kSidebarLeft = 4;
    static constexpr int kNarrowestSidebar = 30;
    // The start-up entry starts the program hidden in the tray with this argument.
    static constexpr const char* kAutorunArgument = "-autorun";

    // What only the window can do; empty ones do nothing.
    struct Hooks {
        std::function<void(int position)> placeQuickPanel;
        std::function<void(int position, int width)> placeSidebar;
        // Closing while signed in ends the program instead of hiding it.
        std::function<void(bool)> setExitAllowed;
        std::function<void(bool)> showTrayIcon;
        // The sound thread's switch.
        std::function<void(bool)> setSoundEnabled;
        // The compose page's counter and price.
        std::function<void()> updateCounter;
    };

    // A radio item of a position sub-menu and the position it stores.
    struct PositionItem {
        const char* menuItem;
        int position;
    };

    // A flag: its menu item, setting, how the item shows it and what else follows it.
    struct Flag;

    SettingsToggles(TNContext& context, Hooks hooks, platform::Autostart autostart);

    // The menu items that turn a stored flag over, each named by its object name.
    static std::vector<std::string> FlagItems();
    static const std::vector<PositionItem>& QuickPanelItems();
    static const std::vector<PositionItem>& SidebarItems();

    // A flag's menu item was chosen: the opposite of the stored flag is stored and applied.
    // False for a name that is no flag's item.
    bool Toggle(const std::string& menuItem);
    // A flag set to a value (the compose page's check boxes mirror three of the items).
    bool SetFlag(const std::string& menuItem, bool on);

    void ChooseQuickPanelPosition(int position);
    void ChooseSidebarPosition(int position);
    // The stored position placed and its item ticked; a stored value that is none of the three
    // changes nothing.
    void ApplyQuickPanelPosition();
    void ApplySidebarPosition();
    void ShowContactOptions(bool shown);
    void ApplySoundSwitch();
    void ApplyAfterSendChoices();
    // The ad line of the compose page: hidden when closed by the user or when there are no ads.
    void ApplyAdLine();
    // Removes the start-up entry and, when enabled, writes it again. False when that failed.
    bool SetStartupEntry(bool enabled);
    // Every item ticked from the stored values and applied, as after a sign-in; the start-up
    // entry is written again from the stored choice, except in development mode.
    void ApplyAll();

    const platform::Autostart& autostart() const { return autostart_; }

private:
    void Store(const Flag& flag, bool on);
    // Ticks the item from the stored value and applies it; `writeEntry` also writes the start-up
    // entry.
    void Apply(const Flag& flag, bool writeEntry);
    void ApplyNamed(const char* menuItem);
    // The stored position ticked in its sub-menu; -1, with nothing ticked, for a value that none
    // of the sub-menu's items stores.
    int TickStoredPosition(const char* key, const std::vector<PositionItem>& items);

    TNContext& ctx_;
    Hooks hooks_;
    platform::Autostart autostart_;
    // No source of advertisements exists, so the ad line stays hidden.
    bool adsAvailable_ = false;
};
