// The about box "OProgramu".
#include "ui/unidlg.h"

#include "app/TNApplication.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QLabel>

namespace {

// The year of the program's first release, the start of the period the heading names.
constexpr const char* kFirstReleaseYear = "2009";

} // namespace

// Builds the about page once; the heading and version texts stay empty until PrepareAbout fills
// them.
void TfrmUnidlgDorin::BuildAboutPage() {
    pOProgramu = AddPage("pOProgramu", 417, 257);
    // The heading is drawn twice, a navy label over a silver shadow offset by one pixel.
    const ShadowTitle title =
        NewShadowTitle("label1Nadpis", "label1NadpisStin", QString(), UiFont("Arial", 14, true),
                       0x000080, 0xC0C0C0, 1, pOProgramu);
    label1Nadpis = title.label;
    label1NadpisStin = title.shadow;

    label1Verze = NewLabel("label1Verze", QString(), pOProgramu);
    label1Verze->setFont(UiFont("Arial", 11, true));
    label1Verze->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Right-aligned in the full 393-pixel width, so the version ends at the page's right margin.
    label1Verze->setGeometry(12, 40, 393, 22);

    label1Popis = NewLabel(
        "label1Popis",
        Qz("Program slouží k odesílání placených i bezplatných SMS zpráv z počítače připojeného "
           "k internetu. Zprávy odesílá přes Váš uživatelský účet, ze kterého se hradí kredit "
           "placených SMS, a zálohuje na něm také Váš adresář kontaktů.\n\n"
           "Program je šířen zdarma a smíte jej volně používat i dále šířit v nezměněné podobě. "
           "Placené SMS a dobití kreditu se řídí obchodními podmínkami provozovatele služby.\n\n"
           "S dotazy, náměty a připomínkami se obracejte na nás prostřednictvím www stránek "
           "výrobce."),
        pOProgramu);
    label1Popis->setFont(UiFont("Arial", 9));
    label1Popis->setWordWrap(true);
    label1Popis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The fixed 171-pixel height must hold all three paragraphs at this font size, because the
    // label neither scrolls nor grows.
    label1Popis->setGeometry(12, 74, 393, 171);
}

// Fills the about page from the application identity each time the page is shown.
void TfrmUnidlgDorin::PrepareAbout() {
    const TNApplication& identity = Application();
    for (QLabel* label : {label1Nadpis, label1NadpisStin})
        label->setText(FromCz(identity.productLine));
    // Called after the texts are set, with the same left/top of 12 and the one-pixel offset used
    // when the title was made.
    PlaceShadowTitle({label1Nadpis, label1NadpisStin}, 12, 12, 1);
    // Two spaces on each side keep the version clear of the label's edges.
    label1Verze->setText(QStringLiteral("  verze ") + FromCz(identity.versionText) +
                         QStringLiteral("  "));
    // The period reads as the first-release constant, a dash, the identity's release year, a space
    // and the owner's name.
    const QString period = Qz("Copyright © ") + QString::fromLatin1(kFirstReleaseYear) +
                           QLatin1Char('-') + FromCz(identity.releaseYear) + QLatin1Char(' ') +
                           FromCz(identity.ownerName);
    for (QLabel* label : {labelSubNadpis, labelSubNadpisStin})
        label->setText(period);
}
