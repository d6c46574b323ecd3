/*
 * Builds the update settings from the program's identity and the context's folders and setup, and
 * handles the menu toggle of the automatic-update setting while keeping the item's tick in step
 * with the stored value.
 */
#include "app/UpdateSettings.h"

#include "app/TNApplication.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"

namespace {

constexpr const char* kSetting = "PovolitAutomatickouAktualizaci";
constexpr const char* kMenuItem = "mnuPovolitAutomatickouAktualizaci";

} // namespace

TNUpdateSettings UpdateSettingsFor(const TNApplication& identity, TNContext& context) {
    TNUpdateSettings settings;
    settings.updateUrl = identity.updateUrl;
    settings.downloadUrl = identity.downloadUrl;
    settings.versionNumber = identity.versionNumber;
    settings.versionText = identity.versionText;
    settings.appId = identity.appId;
    settings.appPrefix = identity.appPrefix;
    settings.magic = identity.updateMagic;
    settings.publicKeyHex = identity.deployment.updatePublicKey;
    settings.programFolder = context.dirs.programFolder();
    // The lambda holds a reference to the context's `dirs`, so the context must outlive the
    // settings. The folder is resolved each time it is asked for, and an empty path means it could
    // not be resolved.
    settings.resolveUpdateFolder = [&dirs = context.dirs] {
        return dirs.ResolveSharedUpdateFolder() ? dirs.sharedUpdateFolder()
                                                : std::filesystem::path();
    };
    settings.proxy = ProxySourceFrom(context.setup);
    return settings;
}

bool PovolitAutomatickouAktualizaciClick(TNContext& context) {
    // The stored value is inverted and written back as 1 or 0 under the bool type.
    const bool on = !context.setup.GetBool(kSetting);
    context.setup.SetInt(kSetting, on ? 1 : 0, TNSetupItem::kBool);
    // The tick is read back from the setting rather than taken from `on`.
    ShowAutomaticUpdateTick(context);
    platform::ShowMessage({ToWin1250("Automatická aktualizace"),
                           ToWin1250("Změna v nastavení Automatické aktualizace se projeví až po "
                                     "restartu aplikace.\nProto nyní doporučujeme program vypnout "
                                     "a znovu spustit."),
                           platform::MessageIcon::Warning, platform::MessageButtons::Ok});
    // The value returned is the one just stored.
    return on;
}

void ShowAutomaticUpdateTick(TNContext& context) {
    context.port.SetChecked(kMenuItem, context.setup.GetBool(kSetting));
}
