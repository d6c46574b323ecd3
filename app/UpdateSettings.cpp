#include "app/UpdateSettings.h"

#include "app/TNApplication.h"
#include "net/TNContext.h"
#include "storage/TNDirs.h"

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
    settings.resolveUpdateFolder = [&dirs = context.dirs] {
        return dirs.ResolveSharedUpdateFolder() ? dirs.sharedUpdateFolder()
                                                : std::filesystem::path();
    };
    settings.proxy = ProxySourceFrom(context.setup);
    return settings;
}
