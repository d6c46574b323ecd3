// The credit page "Kredit": whether the credit pays for the message being written, the price,
// and the way to the top-up page.
#include "ui/unidlg.h"

#include "app/CreditInfo.h"
#include "app/GlobalObjects.h"
#include "net/TNServiceApi.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Horizontal positions of the captions and of their values; each value starts at x = 290, so no
// caption may be wider than about 278 pixels.
constexpr int kRowLeft = 12;
constexpr int kValueLeft = 290;
// The first row's top and the step between rows, in pixels from the page's top.
constexpr int kRowsTop = 62;
constexpr int kRowHeight = 24;

constexpr unsigned kGreen = 0x008000;

} // namespace

// Creates the page's widgets once, with fixed positions on a 469 × 361 page; the texts that depend
// on the account are filled later by PrepareCredit.
void TfrmUnidlgDorin::BuildCreditPage() {
    pKredit = AddPage("pKredit", 469, 361);
    label20Status = NewLabel("label20Status", QString(), pKredit);
    label20Status->setFont(UiFont("Arial", 12, true));
    label20Status->setAlignment(Qt::AlignCenter);
    label20Status->setGeometry(kRowLeft, 14, 445, 34);

    // One row per caption and value pair; value points at the member that keeps the value label,
    // or is null when the label is not kept.
    const struct {
        const char* name;
        const char* caption;
        const char* valueName;
        QLabel** value;
    } rows[] = {
        {"label20TotalCreditPopis", "Váš celkový kredit je:", "label20TotalCredit",
         &label20TotalCredit},
        {"label20SMSPricePopis", "Cena za každých započatých 160 znaků SMS:", "label20SMSPrice",
         &label20SMSPrice},
        {"label20O2Popis", "Dostupnost SMS zdarma do O2:", "label20O2", nullptr},
        {"label20TMobilePopis", "Dostupnost SMS zdarma do T-Mobile:", "label20TMobile", nullptr},
        {"label20VodafonePopis", "Dostupnost SMS zdarma do Vodafone:", "label20Vodafone", nullptr},
    };
    // Row tops: 62 for the total credit and 86 for the price, then 86 + 38 = 124, 148 and 172 for
    // the three operator rows, all above the info box at y = 202.
    int top = kRowsTop;
    for (const auto& row : rows) {
        QLabel* caption = NewLabel(row.name, Qz(row.caption), pKredit);
        caption->move(kRowLeft, top);
        QLabel* value = NewLabel(row.valueName, Qz("Ne"), pKredit);
        caption->setBuddy(value); // a screen reader reads the value labelled by its caption
        value->setFont(UiFont("Arial", 8, true));
        value->move(kValueLeft, top);
        // Only the total credit and the price are kept, because they are the only values
        // PrepareCredit rewrites; the operator rows keep the text they are given here.
        if (row.value != nullptr)
            *row.value = value;
        // The price takes two lines.
        top += row.value == &label20SMSPrice ? kRowHeight + 14 : kRowHeight;
    }
    // This replaces the 8-point font that the loop gave this value label.
    label20TotalCredit->setFont(UiFont("Arial", 10, true));
    SetColours(*label20TotalCredit, Rgb(kGreen));

    label20Info = NewLabel(
        "label20Info",
        Qz("\r\nKalvera SMS Virnel je neustále rozvíjen a vylepšován, včetně snahy o zajištění "
           "bezplatných SMS, ideálně ke všem českým operátorům.\r\nZakoupením kreditu podpoříte "
           "rychlejší rozvoj programu.\r\nZa Vaši podporu mého software Vám děkuji."),
        pKredit);
    label20Info->setWordWrap(true);
    label20Info->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label20Info->setGeometry(kRowLeft, 202, 445, 106);
    SetColours(*label20Info, Qt::black, Rgb(0xFFFF80));

    btn20Charge = new QPushButton(Qz("Dobití kreditu"), pKredit);
    btn20Charge->setObjectName(QStringLiteral("btn20Charge"));
    btn20Charge->setFont(UiFont("Arial", 9, true));
    btn20Charge->setAutoDefault(false);
    // Centred on the page: (469 − 160) / 2 = 154.
    btn20Charge->setGeometry((469 - 160) / 2, 320, 160, 28);
    connect(btn20Charge, &QPushButton::clicked, this, &TfrmUnidlgDorin::btn20ChargeClick);
}

// Fills the page each time it is shown, from the text currently in the main window's message
// editor and the account state.
void TfrmUnidlgDorin::PrepareCredit() {
    // The length is taken after ToCzLines, so it counts the converted text and not the editor's
    // own characters.
    const int textLength = static_cast<int>(ToCzLines(main_.memo00Text->toPlainText()).size());
    const CreditStatus status = DescribeCredit(services_->objects.context.g, textLength);
    label20Status->setText(FromCz(status.status));
    // White on green when the credit covers the message, yellow on red when it does not.
    if (status.enough)
        SetColours(*label20Status, Qt::white, Rgb(kGreen));
    else
        SetColours(*label20Status, Qt::yellow, Qt::red);
    label20TotalCredit->setText(FromCz(status.totalCredit));
    // The value labels were only moved, never given a size, so each one is resized to fit its new
    // text.
    label20TotalCredit->adjustSize();
    label20SMSPrice->setText(FromCzLines(status.price));
    label20SMSPrice->adjustSize();
}

// Opens the credit shop through OpenSignOnLink with the service's context.
void TfrmUnidlgDorin::btn20ChargeClick() {
    const TNContext& context = services_->objects.context;
    OpenSignOnLink(context, context.service.creditShopUrl);
}
