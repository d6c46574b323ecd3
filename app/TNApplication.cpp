/*
 * Derives the identity block's texts and service endpoints from its names and the deployment
 * values, and fills the single process-wide block at start. FillIdentity loads the deployment and
 * calls Fill. It then enters development mode if the switch asks for it, and last configures the
 * network layer with the deployment's CA file. So every later reader sees finished values.
 */
#include "app/TNApplication.h"

#include "app/CommandLine.h"
#include "net/CurlLibrary.h"
#include "net/HttpTransfer.h"
#include "storage/ProgramFiles.h"
#include "storage/TNDirs.h"

#include "core/Win1250.h"

#include <cstdio>

namespace {

// Formats into a 512-byte buffer; a longer result is cut to 511 bytes.
template <typename... Args> std::string Format(const char* format, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// With major 4 and no suffix the result is the name followed by " 4". With major 1 and a suffix it
// is the name and the suffix, with no number.
std::string FullProductName(const TNApplication& a) {
    const char* name = a.productName.c_str();
    if (!a.editionSuffix.empty())
        return a.versionMajor >= 2
                   ? Format("%s %d %s", name, a.versionMajor, a.editionSuffix.c_str())
                   : Format("%s %s", name, a.editionSuffix.c_str());
    return a.versionMajor >= 2 ? Format("%s %d", name, a.versionMajor) : a.productName;
}

std::string ApiPath(const TNApplication& a) {
    // The minor version appears as two digits in the file name. Version is the major version
    // followed by the two-digit minor: major 4 and minor 9 give 409.
    return Format("/api/api-%s%02d.php?AppID=%d&AppPrefix=%s&Version=%d%02d", a.appPrefix.c_str(),
                  a.versionMinor, a.appId, a.appPrefix.c_str(), a.versionMajor, a.versionMinor);
}

} // namespace

void TNApplication::Fill(const Deployment& values) {
    deployment = values;
    // Major 4 and minor 9 give 409 and "4.09".
    versionNumber = versionMajor * 100 + versionMinor;
    versionText = Format("%d.%02d", versionMajor, versionMinor);
    fullProductName = FullProductName(*this);
    productLine = Format("%s %s %s %s", productName.c_str(), ToWin1250("©").c_str(),
                         ownerName.c_str(), releaseYear.c_str());
    brandedProductName = Format("%s %s", brandName.c_str(), fullProductName.c_str());

    // Every service address except the secure API URL is built on the plain base.
    const std::string& plain = values.servicePlainBase;
    webHost = values.webHost;
    apiUrl = plain + ApiPath(*this);
    apiUrlSecure = values.serviceSecureBase + ApiPath(*this);
    supportUrl = plain + "/?go=support";
    creditShopUrl = plain + "/cs/shop/credit.php";
    productPageUrl = plain + "/products/sms-virnel/";
    downloadPageUrl = productPageUrl + "download.php";
    updateUrl = plain + "/api/get-update.php";
    downloadUrl = plain + "/api/download.php";
    testUrl = plain + "/api/test.php";
    newAccountUrl = plain + "/cs/user/new.php";
    passwordRecoveryUrl = plain + "/cs/user/get-password.php";
    newsChannelUrl = "https://twitter.com/KalveraCZ";
    newsChannelCaption =
        ToWin1250("Kalvera na Twitteru\nNovinky o nových funkcích a výpadcích služby\n") +
        newsChannelUrl;
    socialPageUrl = "https://www.facebook.com/KalveraCZ";
    socialPageCaption = ToWin1250("Kalvera na Facebooku\n") + socialPageUrl;
    contactsFileName = Format("contacts-%s.dat", appPrefix.c_str());
}

void TNApplication::EnterDevelopmentMode() {
    // A second call does nothing, so "DEBUG" is appended only once.
    if (developmentMode)
        return;
    developmentMode = true;
    dataFolderCompany += "DEBUG";
}

std::string TNApplication::LockName() const {
    return developmentMode ? productCode + "DEBUG" : productCode;
}

std::string TNApplication::Title() const {
    return Format("%s %d", productName.c_str(), versionMajor);
}

TNApplication& Application() {
    // Constructed on the first call. FillIdentity fills it before any other thread exists.
    static TNApplication application;
    return application;
}

void FillIdentity(const TNFolderRoots& roots) {
    TNApplication& identity = Application();
    Deployment deployment;
    deployment.Load(program_files::FindDeploymentFile(roots));
    identity.Fill(deployment);
    // Development mode is entered only after Fill. From then on it changes the data folder's
    // company name and the name returned by LockName.
    if (ReadDevelopmentSwitch(roots.programFolder))
        identity.EnterDevelopmentMode();
    // The network layer is configured last, with the deployment's CA file and the proxy bypass
    // switch.
    net::Configure({identity.deployment.caFile, identity.proxyBypass});
    net::KeepUnusedTlsLibraryIdle();
}
