// The signature page "Podpis": the text that a new message starts with.
#include "ui/unidlg.h"

#include "app/GlobalObjects.h"
#include "storage/TNSetupItem.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"

#include <QCheckBox>
#include <QLabel>

namespace {

// The most characters the signature editor accepts.
constexpr int kSignatureLength = 2048;
constexpr unsigned kFrameColour = 0x7BA2E7;

} // namespace

// Builds the signature page once; ActivateSignature fills it and SaveSignature stores it.
void TfrmUnidlgDorin::BuildSignaturePage() {
    pPodpis = AddPage("pPodpis", 413, 201);
    check26VkladatPodpis =
        new QCheckBox(Qz("Automaticky vkládat podpis do každé nové zprávy"), pPodpis);
    check26VkladatPodpis->setObjectName(QStringLiteral("check26VkladatPodpis"));
    check26VkladatPodpis->move(12, 12);
    label26TextPodpisu = NewLabel("label26TextPodpisu", Qz("Text podpisu:"), pPodpis);
    label26TextPodpisu->move(12, 42);
    memo26TextPodpisu = new MessageTextEdit(pPodpis);
    memo26TextPodpisu->setObjectName(QStringLiteral("memo26TextPodpisu"));
    memo26TextPodpisu->setMaxLength(kSignatureLength);
    NameField(*label26TextPodpisu, *memo26TextPodpisu);
    memo26TextPodpisu->setFont(UiFont("Courier New", 10));
    // The text is navy; the frame colour is set separately below.
    SetColours(*memo26TextPodpisu, Rgb(kNavy));
    // A plain one-pixel frame, which takes the window-text colour.
    memo26TextPodpisu->setFrameStyle(QFrame::Box | QFrame::Plain);
    // With a Plain frame, Qt draws the box in the WindowText colour, so this palette entry colours
    // the frame.
    QPalette palette = memo26TextPodpisu->palette();
    palette.setColor(QPalette::WindowText, Rgb(kFrameColour));
    memo26TextPodpisu->setPalette(palette);
    // Lines are never wrapped, so the signature keeps the line breaks that will go into the
    // message, and long lines scroll sideways.
    memo26TextPodpisu->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo26TextPodpisu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo26TextPodpisu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    KeepWin1250(*memo26TextPodpisu);
    memo26TextPodpisu->setGeometry(12, 60, 389, 129);
}

// Loads the stored settings into the page and puts the cursor in the editor.
void TfrmUnidlgDorin::ActivateSignature() {
    const TNSetup& setup = services_->objects.setup;
    check26VkladatPodpis->setChecked(setup.GetBool("Podpis_Vkladat"));
    memo26TextPodpisu->setPlainText(FromCzLines(setup.GetText("Podpis_Text")));
    memo26TextPodpisu->setFocus();
}

void TfrmUnidlgDorin::SaveSignature() {
    TNSetup& setup = services_->objects.setup;
    // The checkbox is stored as 1 or 0 under the boolean item type, and read back with GetBool.
    setup.SetInt("Podpis_Vkladat", check26VkladatPodpis->isChecked() ? 1 : 0, TNSetupItem::kBool);
    setup.SetText("Podpis_Text", ToCzLines(memo26TextPodpisu->toPlainText()), TNSetupItem::kText16);
}
