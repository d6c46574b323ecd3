// The pages "PrubehOdesilani" (the sending progress) and "ZpravaOdeslana" (the confirmation).
#include "ui/hlavni.h"

#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Left margin shared by the captions and the status list.
constexpr int kListLeft = 12;
// The list starts below the gateway row at y 62.
constexpr int kListTop = 84;

// The white sheet of a page inside its three frames (light blue, sand, blue).
ColourPanel* FramedSheet(const char* prefix, const char* sheetName, QVBoxLayout* page) {
    const QString base = QString::fromLatin1(prefix);
    QWidget* parent = page->parentWidget();
    QVBoxLayout* layout = page;
    // The three frames nest, each inside the last: a panel gets stretch 1 in the current column
    // and margins equal to its border, so only a border of its colour shows, and a new column
    // inside it takes the next one. Prefix "p1Plocha" gives p1Plocha1 to p1Plocha3 around the
    // sheet, 5 pixels of frame on each side.
    const struct {
        const char* suffix;
        unsigned colour;
        int border;
    } frames[] = {{"1", 0x7F9DB9, 1}, {"2", 0xEFEBD7, 3}, {"3", 0x316AC5, 1}};
    for (const auto& frame : frames) {
        // The byte array outlives the constructor call that reads its data.
        const QByteArray name = (base + QLatin1String(frame.suffix)).toLatin1();
        auto* panel = new ColourPanel(name.constData(), frame.colour, parent);
        panel->setContentsMargins(frame.border, frame.border, frame.border, frame.border);
        layout->addWidget(panel, 1);
        layout = NewColumn(panel);
        parent = panel;
    }
    auto* sheet = new ColourPanel(sheetName, 0xFFFFFF, parent);
    layout->addWidget(sheet);
    return sheet;
}

// Sized to its text because these labels are placed with move, not by a layout; an empty caption
// is sized again once it holds text.
QLabel* Caption(const char* name, const char* text, const QFont& font, QWidget* parent) {
    QLabel* label = NewLabel(name, Qz(text), parent);
    label->setFont(font);
    label->adjustSize();
    return label;
}

} // namespace

// The sending page: a framed sheet whose contents are placed by hand, with a button bar below it
// that is built hidden.
void TfrmMainDorin::BuildProgressPage() {
    QVBoxLayout* page = PageColumn("PrubehOdesilani");
    p1Plocha4 = FramedSheet("p1Plocha", "p1Plocha4", page);

    label0Odesilam =
        Caption("label0Odesilam", "Odesílám SMS zprávu...", UiFont("Arial", 12), p1Plocha4);
    label0Odesilam->move(kListLeft, 12);
    label1PrijemePopis = Caption("label1PrijemePopis", "Příjemce:", UiFont("Arial", 8), p1Plocha4);
    label1PrijemePopis->move(kListLeft, 44);
    // The two value labels start empty and stand 56 pixels right of their captions.
    label1Prijemce = Caption("label1Prijemce", "", UiFont("Arial", 8, true), p1Plocha4);
    label1Prijemce->move(kListLeft + 56, 44);
    label1BranaPopis = Caption("label1BranaPopis", "Brána:", UiFont("Arial", 8), p1Plocha4);
    label1BranaPopis->move(kListLeft, 62);
    label1Brana = Caption("label1Brana", "", UiFont("Arial", 8, true), p1Plocha4);
    label1Brana->move(kListLeft + 56, 62);
    btn1ZrusitOdesilaniSMS = new QPushButton(Qz("Zrušit odesílání SMS!"), p1Plocha4);
    btn1ZrusitOdesilaniSMS->setObjectName(QStringLiteral("btn1ZrusitOdesilaniSMS"));
    // At least 150 × 27, larger if the caption needs it.
    btn1ZrusitOdesilaniSMS->resize(btn1ZrusitOdesilaniSMS->sizeHint().expandedTo({150, 27}));
    list1Stav = new QListWidget(p1Plocha4);
    list1Stav->setObjectName(QStringLiteral("list1Stav"));
    list1Stav->setFont(UiFont("Tahoma", 8));
    list1Stav->setUniformItemSizes(true);
    p1Plocha4->installEventFilter(this);

    // The button bar shares the page's column with the sheet, is 29 pixels high and starts hidden.
    p1Tlacitka = new ColourPanel("p1Tlacitka", 0xEFEBD7, page->parentWidget());
    p1Tlacitka->setFixedHeight(29);
    auto* bar = new QHBoxLayout(p1Tlacitka);
    bar->setContentsMargins(8, 2, 4, 2);
    label1Info =
        NewLabel("label1Info", Qz("SMS nebyla odeslána, archivována ani vymazána."), p1Tlacitka);
    QPalette red = label1Info->palette();
    red.setColor(QPalette::WindowText, Rgb(0xFF0000));
    label1Info->setPalette(red);
    btn1Zpet = new QPushButton(Qz("Zpět na psaní SMS"), p1Tlacitka);
    btn1Zpet->setObjectName(QStringLiteral("btn1Zpet"));
    bar->addWidget(label1Info, 1);
    bar->addWidget(btn1Zpet);
    page->addWidget(p1Tlacitka);
    p1Tlacitka->hide();
    connect(btn1Zpet, &QPushButton::clicked, this,
            [this] { SelectPage(QStringLiteral("Message")); });
}

// The cancel button sits 8 pixels from the right edge at y 12; the list fills the rest from y 84
// with 12-pixel sides and an 8-pixel bottom, never below 0. A 400 × 300 sheet gives the list 12,
// 84, 376, 208.
void TfrmMainDorin::LayoutProgressPage() {
    const int w = p1Plocha4->width();
    const int h = p1Plocha4->height();
    btn1ZrusitOdesilaniSMS->move(w - btn1ZrusitOdesilaniSMS->width() - 8, 12);
    // The value labels are refitted to whatever text they now hold.
    for (QLabel* label : {label1Prijemce, label1Brana})
        label->adjustSize();
    list1Stav->setGeometry(kListLeft, kListTop, qMax(0, w - 2 * kListLeft),
                           qMax(0, h - kListTop - 8));
}

// The confirmation page is laid out by a column: stretch 2 above and 3 below puts the message a
// little above the middle.
void TfrmMainDorin::BuildConfirmationPage() {
    ColourPanel* sheet = FramedSheet("p2Plocha", "p2Plocha4", PageColumn("ZpravaOdeslana"));
    auto* column = new QVBoxLayout(sheet);
    column->setSpacing(10);
    column->addStretch(2);
    label2ZpravaBylaUspesneOdeslana =
        Caption("label2ZpravaBylaUspesneOdeslana", "Zpráva byla úspěšně odeslána!",
                UiFont("Arial", 12), sheet);
    label2MuzetePoslatDalsi =
        Caption("label2MuzetePoslatDalsi", "Můžete poslat další.", UiFont("Arial", 10), sheet);
    btn2OK = new QPushButton(QStringLiteral("OK"), sheet);
    btn2OK->setObjectName(QStringLiteral("btn2OK"));
    btn2OK->setFont(UiFont("Tahoma", 11));
    btn2OK->setMinimumSize(120, 32);
    column->addWidget(label2ZpravaBylaUspesneOdeslana, 0, Qt::AlignHCenter);
    column->addWidget(label2MuzetePoslatDalsi, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(btn2OK, 0, Qt::AlignHCenter);
    column->addStretch(3);
    // OK stops timerOdeslano first, so it does not fire after the page has been left by hand.
    connect(btn2OK, &QPushButton::clicked, this, [this] {
        timerOdeslano->stop();
        SelectPage(QStringLiteral("Message"));
    });
}
