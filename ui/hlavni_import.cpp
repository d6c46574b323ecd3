// The "Soubor" commands of the main window that act on files: the import of numbers for bulk
// sending and the switch of the storage mode.
#include "ui/hlavni.h"

#include "app/BulkImport.h"
#include "app/GlobalObjects.h"
#include "app/SmsManagerAccount.h"
#include "app/TNGlobal.h"
#include "core/Win1250.h"
#include "platform/Messages.h"
#include "ui/Text.h"
#include "ui/unidlg.h"

#include <QAction>
#include <QFileDialog>

#include <filesystem>
#include <utility>

namespace {

// Modal picker for one existing text or CSV file, or any file; cancel or an empty selection gives
// an empty string.
QString ShowOpenImport(QWidget* parent, const QString& startFolder) {
    QFileDialog openImport(parent, Qz("Import telefonních čísel"), startFolder,
                           Qz("Textové soubory (*.txt *.csv);;Všechny soubory (*)"));
    openImport.setObjectName(QStringLiteral("openImport"));
    openImport.setFileMode(QFileDialog::ExistingFile);
    if (openImport.exec() != QDialog::Accepted || openImport.selectedFiles().isEmpty())
        return {};
    return openImport.selectedFiles().constFirst();
}

// A function-local static, so one chooser is shared by every window; it starts as ShowOpenImport.
TfrmMainDorin::ImportFileChooser& Chooser() {
    static TfrmMainDorin::ImportFileChooser chooser = ShowOpenImport;
    return chooser;
}

QString FromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

// An empty function restores the default file dialog.
void TfrmMainDorin::SetImportFileChooser(ImportFileChooser chooser) {
    Chooser() = chooser ? std::move(chooser) : ImportFileChooser(ShowOpenImport);
}

// Does nothing without services or when the controller refuses the import.
void TfrmMainDorin::ImportNumbers() {
    if (dialogServices_ == nullptr)
        return;
    GlobalObjects& objects = dialogServices_->objects;
    if (!dialogServices_->controller.MayImport())
        return;
    // The imported numbers can only go through the user's own SMSmanager account.
    if (smsmanager_account::Missing(objects.setup) &&
        platform::ShowMessage({Cz(smsmanager_account::kCaption).str(),
                               smsmanager_account::OfferText().str(),
                               platform::MessageIcon::Question, platform::MessageButtons::YesNo}) ==
            platform::MessageAnswer::Yes)
        UniDialog(QString::fromLatin1(smsmanager_account::kPage), 0);
    // The file is asked for whatever the answer to the account offer was; the picker opens in
    // bulk_import::StartFolder, and an empty result cancels the import.
    const QString file =
        Chooser()(this, FromPath(bulk_import::StartFolder(objects.setup, objects.dirs)));
    if (file.isEmpty())
        return;
    // toStdString gives the path as UTF-8 bytes.
    dialogServices_->controller.ImportNumbers(std::filesystem::path(file.toStdString()));
}

// The tick is refreshed after the switch; without services ShowPortableTick leaves it as it was.
void TfrmMainDorin::SwitchPortableMode() {
    if (dialogServices_ != nullptr)
        dialogServices_->controller.SwitchPortableMode();
    ShowPortableTick();
}

void TfrmMainDorin::ShowPortableTick() {
    if (dialogServices_ != nullptr)
        mnuPortable->setChecked(dialogServices_->objects.dirs.portableMode());
}
