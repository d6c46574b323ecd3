/*
 * Builds the long-lived objects of one run and links them. The initialiser list gives the context
 * references to the shared members, plus a service configuration copied from the identity block.
 * Because the context is declared last, every member it refers to is already built when it is. The
 * constructor body then names the data folders and files, reads the portable flag, loads the
 * collation, defines the main-window tables and stores the installation id in the global state.
 */
#include "app/GlobalObjects.h"

#include "app/PortableSwitch.h"
#include "app/TNApplication.h"
#include "storage/ProgramFiles.h"

GlobalObjects::GlobalObjects(const TNApplication& identity, TNGlobalState& state,
                             TNWindowPort& port, int screenWidth, int screenHeight,
                             const TNFolderRoots& roots)
    : dirs(roots), setup(identity.setupMagic, screenWidth, screenHeight),
      contacts(common), context{state,
                                port,
                                common,
                                dirs,
                                users,
                                setup,
                                contacts,
                                archive,
                                gates,
                                import,
                                ServiceConfig(identity)} {
    dirs.SetFolderNames(identity.dataFolderCompany, identity.productCode);
    // Before anything is read: the mode decides where the data lies.
    portable_mode::ReadAtStart(dirs);
    dirs.SetFileNames(identity.setupFileName, identity.contactsFileName);
    dirs.RegisterTempFolderProvider(common);
    // The collation is looked up under the folder roots rather than through dirs; a file that is
    // not found gives an empty path.
    common.LoadCollation(program_files::FindDataFile(roots, TNCommon::kCollationFileName));
    // Only the first three tables are defined; the two spare ones stay as built.
    DefineMainWindowTables(databases[0], databases[1], databases[2]);
    gates.RegisterCatalogue();
    // Read last, once the folders and file names are set, and kept in the shared state.
    state.instId = dirs.ReadInstallationId();
}

// Static and used in the initialiser list, so it reads nothing of the object being built. The SMS
// manager entries come from the deployment values, so a deployment file changes them.
TNServiceConfig GlobalObjects::ServiceConfig(const TNApplication& identity) {
    TNServiceConfig config;
    config.apiUrl = identity.apiUrl;
    config.apiUrlSecure = identity.apiUrlSecure;
    config.webHost = identity.webHost;
    config.testUrl = identity.testUrl;
    config.newAccountUrl = identity.newAccountUrl;
    config.passwordRecoveryUrl = identity.passwordRecoveryUrl;
    config.productPageUrl = identity.productPageUrl;
    config.creditShopUrl = identity.creditShopUrl;
    config.smsManagerApiBase = identity.deployment.smsManagerApiBase;
    config.smsManagerWebHost = identity.deployment.smsManagerWebHost;
    config.smsManagerSupport = identity.deployment.smsManagerSupport;
    config.versionNumber = identity.versionNumber;
    return config;
}
