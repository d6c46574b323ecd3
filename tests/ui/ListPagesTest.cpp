// The address book and archive pages in the real program against a real kalvera-service.
#include "tests/ui/DesktopFixture.h"

#include "ui/StoreList.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {

using ListPagesTest = DesktopTest;

// Converts UTF-8 bytes to a QString, so that literals with diacritics compare equal to the text
// the widgets show.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Reads one role of a model row as text. The display role is the row's first line, and
// OperatorRole and DetailRole give its other parts.
QString Row(StoreListView& list, int row, int role = Qt::DisplayRole) {
    return list.rows().index(row).data(role).toString();
}

void ClickRow(StoreListView& list, int row, Qt::MouseButton button = Qt::LeftButton) {
    // Mouse events go to the viewport, not the view itself, so the click lands at the centre of
    // the row's rectangle in viewport coordinates.
    QTest::mouseClick(list.viewport(), button, {},
                      list.visualRect(list.rows().index(row)).center());
}

// Whether the bracketed operator text of a message row leaves a mark on its row: the text
// starts 12 px after the first line.
bool OperatorTextShows(StoreListView& list, int row) {
    // Measures the first line in the same 12-point Arial the row uses. Then it grabs a 60×12 strip
    // starting 12 px after that text and 8 px below the row's top. For example, a row at left 0
    // whose text measures 150 px is sampled from x = 162.
    const QRect r = list.visualRect(list.rows().index(row));
    const int x =
        r.left() + QFontMetrics(UiFont("Arial", 12)).horizontalAdvance(Row(list, row)) + 12;
    const QImage image = list.viewport()->grab(QRect(x, r.top() + 8, 60, 12)).toImage();
    // The strip's top-left pixel is taken as the background. Any pixel that differs from it counts
    // as drawn operator text.
    const QColor background = image.pixelColor(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int column = 0; column < image.width(); ++column)
            if (image.pixelColor(column, y) != background)
                return true;
    return false;
}

// A point of the list below its last row.
QPoint BelowTheRows(StoreListView& list) {
    // Points 20 px in and 5 px above the viewport's bottom edge. This is below the last row only
    // while the rows do not fill the viewport.
    return {20, list.viewport()->height() - 5};
}

class ArchiveTest : public ListPagesTest {
protected:
    // Sends a real message through the service. It types the number and text, clicks send, and
    // waits first for the confirmation page and then for the return to the message page. An ASSERT
    // failing here leaves only this helper, so callers that must stop wrap it accordingly.
    void SendMessage(const QString& number, const QString& text) {
        QLineEdit* recipient = window().combo0Prijemce->lineEdit();
        recipient->clear();
        QTest::keyClicks(recipient, number);
        window().memo00Text->setFocus();
        window().memo00Text->clear();
        QTest::keyClicks(window().memo00Text, text);
        ASSERT_TRUE(window().btn0Odeslat->isEnabled());
        QTest::mouseClick(window().btn0Odeslat, Qt::LeftButton);
        ASSERT_TRUE(
            WaitFor([&] { return window().ActivePage() == QLatin1String("ZpravaOdeslana"); },
                    kServiceTimeoutMs));
        ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Message"); }));
    }

    // Opens the archive page through the main menu action and runs the body inside it. It returns
    // whether the dialog opened and closed as InDialog expects.
    bool InArchive(const std::function<void(TfrmUnidlgDorin&)>& body) {
        return InDialog([&] { window().mnuArchive->trigger(); }, body);
    }

    // Writes an entry straight into the archive store under its lock, bypassing the service. The
    // strings are converted to Windows-1250 as the store keeps them.
    void Archive(const char* number, const char* utf8Text, const char* utf8Name = "") {
        TNArchiv& archive = desktop->objects().archive;
        auto lock = archive.lock();
        const int index =
            archive.Add(0, TNString(ToWin1250(number)), true, TNString(ToWin1250(utf8Text)),
                        TNString(ToWin1250(utf8Name)), 4);
        // A minute apart, so that the newest-first order is plain.
        archive[index].sentAt.SetFromUnixTime(1700000000 + 60 * index);
        // Saves to the file so that the page, and StoredMessages, see the entry.
        archive.Save();
    }

    // Loads a separate archive from the same directories. The count therefore reflects what is on
    // disk, not the in-memory list the page edits.
    int StoredMessages() {
        TNArchiv stored;
        stored.SetFiles(desktop->objects().dirs);
        stored.Load();
        return stored.count();
    }
};

// Both messages go through the service. The later one, to a known contact, is shown with the
// contact's name and comes first. The earlier one, to an unknown number, shows the bare number.
TEST_F(ArchiveTest, TwoSendsAreListedNewestFirstWithTheirPreview) {
    Open(*service);
    SignIn(demo.email, demo.password);
    SendMessage(QStringLiteral("608111222"), QStringLiteral("Prvni zprava"));
    SendMessage(QStringLiteral("777123456"), QStringLiteral("Druha zprava"));

    MakeActive();
    ASSERT_TRUE(InDialog(
        [&] { QTest::keyClick(&window(), Qt::Key_F8); },
        [&](TfrmUnidlgDorin& d) {
            EXPECT_EQ(d.pageName, QStringLiteral("Archiv"));
            EXPECT_EQ(d.label12StatusText->text(), U("Počet odeslaných zpráv ve Vašem archívu: 2"));
            EXPECT_TRUE(d.mnuArchiv->menuAction()->isVisible());
            EXPECT_FALSE(d.mnuKontakty->menuAction()->isVisible());
            StoreListView& list = *d.list12Archiv;
            ASSERT_EQ(list.rows().rowCount(), 2);
            EXPECT_EQ(Row(list, 0), U("Jan Novák [+420 777123456]"));
            EXPECT_EQ(Row(list, 1), U("+420 608111222"));
            EXPECT_EQ(Row(list, 1, StoreListModel::OperatorRole), U("(Placená SMS)"));
            const QString detail = Row(list, 1, StoreListModel::DetailRole);
            EXPECT_TRUE(detail.endsWith(QStringLiteral("   Prvni zprava"))) << detail.toStdString();
            // The detail line holds exactly one " | " separator before the three spaces and the
            // message text it ends with.
            EXPECT_EQ(detail.count(QStringLiteral(" | ")), 1) << detail.toStdString();

            // The first row is current on opening; a click moves the preview.
            EXPECT_EQ(list.CurrentRow(), 0);
            // Row 1 is not current here, so this checks that the operator text is drawn on an
            // unselected row.
            EXPECT_TRUE(OperatorTextShows(list, 1)) << "a paid message's operator, unselected";
            EXPECT_EQ(d.edit12NahledKomu->text(), U("Jan Novák [+420 777123456]"));
            ClickRow(list, 1);
            EXPECT_EQ(d.edit12NahledKomu->text(), U("+420 608111222"));
            EXPECT_EQ(d.memo12Nahled->toPlainText(), QStringLiteral("Prvni zprava"));
            EXPECT_TRUE(d.btn12VymazatZpravuZArchivu->isEnabled());
        }));
}

TEST_F(ArchiveTest, UseAsNewTakesTheNumberOnlyWhenTheBoxIsTicked) {
    Open(*service);
    SignIn(demo.email, demo.password);
    Archive("608111222", "Radek jedna\r\nradek dva");
    QLineEdit* recipient = window().combo0Prijemce->lineEdit();

    // The checkbox state persists between openings, so each pass clicks it only when it differs
    // from the wanted state. The pass with the box unticked runs first.
    for (const bool withNumber : {false, true}) {
        recipient->clear();
        window().memo00Text->clear();
        ASSERT_TRUE(InArchive([&](TfrmUnidlgDorin& d) {
            StoreListView& list = *d.list12Archiv;
            const QString detail = Row(list, 0, StoreListModel::DetailRole);
            EXPECT_TRUE(detail.endsWith(QStringLiteral("   Radek jedna radek dva")))
                << "CR LF shows as one space: " << detail.toStdString();
            if (d.check12PouzitCislo->isChecked() != withNumber)
                QTest::mouseClick(d.check12PouzitCislo, Qt::LeftButton, {},
                                  QPoint(5, d.check12PouzitCislo->height() / 2));
            ASSERT_EQ(d.check12PouzitCislo->isChecked(), withNumber);
            d.btn12PouzitJakoNovouZpravu->click();
            EXPECT_FALSE(d.isVisible());
            EXPECT_TRUE(d.saved);
        }));
        // The stored CR LF comes back as a single newline in the message editor.
        EXPECT_EQ(window().memo00Text->toPlainText(), QStringLiteral("Radek jedna\nradek dva"));
        EXPECT_EQ(recipient->text(), withNumber ? QStringLiteral("608111222") : QString());
        // The ticked state is also written to the setup, so the next opening starts with it.
        EXPECT_EQ(desktop->objects().setup.GetBool("DoNoveZpravyPouzitCisloPrijemce"), withNumber);
    }
}

TEST_F(ArchiveTest, DeletesAskFirstAndRewriteTheFile) {
    Open(*service);
    SignIn(demo.email, demo.password);
    Archive("608111222", "Prvni");
    Archive("608111333", "Druha");
    Archive("608111444", "Treti");
    // Clears the recorded message boxes, so that later BoxesTitled counts include only boxes
    // raised by this test.
    MessageBoxes::TakeAnswered();

    ASSERT_TRUE(InArchive([&](TfrmUnidlgDorin& d) {
        StoreListView& list = *d.list12Archiv;
        // A click below the rows leaves nothing selected: Delete only tells the user.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, BelowTheRows(list));
        EXPECT_FALSE(d.btn12VymazatZpravuZArchivu->isEnabled());
        QTest::keyClick(&list, Qt::Key_Delete);
        const auto told = BoxesTitled("Vyberte SMS");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].text,
                  ToWin1250("Není vybrána žádná SMS k vymazání!\nKliknutím vyberte SMS a akci "
                            "opakujte."));
        EXPECT_EQ(StoredMessages(), 3);

        // Deleting the middle row after No keeps it; after Yes it goes from list and file.
        ClickRow(list, 1);
        MessageBoxes::SetNextAnswer(platform::MessageAnswer::No);
        QTest::keyClick(&list, Qt::Key_Delete);
        EXPECT_EQ(list.rows().rowCount(), 3);
        MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
        d.btn12VymazatZpravuZArchivu->click();
        // Two confirmation boxes were shown: the one answered No and the one answered Yes.
        EXPECT_EQ(BoxesTitled(U("Vymazání zprávy").toStdString()).size(), 2u);
        ASSERT_EQ(list.rows().rowCount(), 2);
        // The two remaining rows keep their newest-first order, which shows that 608111333 was the
        // one removed.
        EXPECT_EQ(Row(list, 0), QStringLiteral("+420 608111444"));
        EXPECT_EQ(Row(list, 1), QStringLiteral("+420 608111222"));
        EXPECT_EQ(StoredMessages(), 2);

        MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
        d.mnuVymazatCelyArchiv->trigger();
        const auto asked = BoxesTitled("Vymazání celého archívu");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text,
                  ToWin1250("Opravdu si přejete vymazat všechny zprávy z archívu?\nPOZOR: "
                            "Vymazané zprávy již nebude možné obnovit!"));
        // Clearing the whole archive empties the preview and disables the save button, and the
        // file ends with no messages.
        EXPECT_EQ(d.label12StatusText->text(), U("Počet odeslaných zpráv ve Vašem archívu: 0"));
        EXPECT_TRUE(d.edit12NahledKomu->text().isEmpty());
        EXPECT_FALSE(d.btnUlozit->isEnabled());
        EXPECT_EQ(StoredMessages(), 0);
    }));
}

TEST_F(ArchiveTest, TheSearchFieldNarrowsTheListIgnoringCaseAndDiacritics) {
    Open(*service);
    SignIn(demo.email, demo.password);
    Archive("608111222", "Příliš žluťoučký kůň");
    Archive("608111333", "Obycejna zprava", "Věra Malá");
    Archive("603111444", "Jina zprava");

    ASSERT_TRUE(InArchive([&](TfrmUnidlgDorin& d) {
        StoreListView& list = *d.list12Archiv;
        // Each case gives the text typed, the expected row count and the expected first row, or
        // nullptr when no row is expected. Newest first, 603111444 leads whenever it matches.
        // "zprava" matches two entries, and the empty text shows all three.
        const struct {
            const char* typed;
            int rows;
            const char* first;
        } cases[] = {
            {"zlutoucky", 1, "+420 608111222"},        // text, without diacritics
            {"VERA", 1, "Věra Malá [+420 608111333]"}, // name, other case
            {"603111", 1, "+420 603111444"},           // number
            {"zprava", 2, "+420 603111444"},
            {"nic takoveho", 0, nullptr},
            {"", 3, "+420 603111444"},
        };
        for (const auto& c : cases) {
            d.edit12Hledat->clear();
            QTest::keyClicks(d.edit12Hledat, U(c.typed));
            EXPECT_EQ(list.rows().rowCount(), c.rows) << c.typed;
            // The status label counts the narrowed list, not the whole archive.
            EXPECT_EQ(d.label12StatusText->text(),
                      U("Počet odeslaných zpráv ve Vašem archívu: ") + QString::number(c.rows));
            if (c.first != nullptr) {
                EXPECT_EQ(Row(list, 0), U(c.first)) << c.typed;
            }
        }
        // Actions work on the narrowed list: the one row shown is the one used.
        QTest::keyClicks(d.edit12Hledat, QStringLiteral("zlutoucky"));
        ClickRow(list, 0);
        EXPECT_EQ(d.memo12Nahled->toPlainText(), U("Příliš žluťoučký kůň"));
        QTest::keyClick(&list, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(window().memo00Text->toPlainText(), U("Příliš žluťoučký kůň"));
}

TEST_F(ListPagesTest, TheAddressBookSetsTheRecipientAndRemembersTheClickedRow) {
    Open(*service);
    SignIn(demo.email, demo.password);
    // Waits for the sidebar to be filled from the service, so that the address book has all three
    // contacts.
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    const auto open = [&] { window().btnAdresarKontaktu->click(); };

    ASSERT_TRUE(InDialog(open, [&](TfrmUnidlgDorin& d) {
        EXPECT_EQ(d.pageName, QStringLiteral("AdresarKontaktu"));
        EXPECT_EQ(d.label6StatusText->text(), U("Počet kontaktů ve Vašem adresáři: 3"));
        EXPECT_TRUE(d.mnuKontakty->menuAction()->isVisible());
        StoreListView& list = *d.list6Kontakty;
        EXPECT_EQ(Row(list, 0), U("Jan Novák"));
        EXPECT_EQ(Row(list, 0, StoreListModel::DetailRole), QStringLiteral("+420 777123456"));
        // A click sets the row that is remembered for the next opening. The keyboard move that
        // follows does not.
        ClickRow(list, 1);
        // A keyboard move changes the selection but not the remembered row.
        QTest::keyClick(&list, Qt::Key_Down);
        EXPECT_EQ(list.CurrentRow(), 2);
    }));
    ASSERT_TRUE(InDialog(open, [&](TfrmUnidlgDorin& d) {
        StoreListView& list = *d.list6Kontakty;
        // On reopening, the current row is the clicked row 1, not row 2.
        EXPECT_EQ(list.CurrentRow(), 1);
        EXPECT_EQ(Row(list, 1), U("Petra Dvořáková"));
        QTest::keyClick(&list, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    }));
    // Return takes the current row's number into the recipient combo.
    EXPECT_EQ(window().combo0Prijemce->currentText(), QStringLiteral("603987654"));

    // A double click below the rows opens a new contact in the nested editor.
    QStringList nested;
    ASSERT_TRUE(InDialog(open, [&](TfrmUnidlgDorin& d) {
        const QMetaObject::Connection connection = QObject::connect(
            &window(), &TfrmMainDorin::dialogOpened, &window(), [&](TfrmUnidlgDorin* inner) {
                nested << inner->pageName + QLatin1Char(' ') + QString::number(inner->item);
                // The reject is queued rather than called in the handler. It therefore runs from
                // the event loop after the nested dialog is shown, which lets the double click's
                // handling finish.
                QTimer::singleShot(0, inner, &QDialog::reject);
            });
        StoreListView& list = *d.list6Kontakty;
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, BelowTheRows(list));
        // Disconnects before the outer dialog closes, so that later dialogs in this test are not
        // rejected.
        QObject::disconnect(connection);
        EXPECT_EQ(list.rows().rowCount(), 3);
    }));
    // The nested editor opened once, for a new contact (item -1).
    EXPECT_EQ(nested, QStringList{QStringLiteral("NovyKontakt -1")});

    // Every way to the address book opens it.
    for (QToolButton* button : {window().btnContacts, window().btnAdresarKontaktu2})
        EXPECT_TRUE(InDialog(
            [&] { button->click(); },
            [&](TfrmUnidlgDorin& d) { EXPECT_EQ(d.pageName, QStringLiteral("AdresarKontaktu")); }))
            << button->objectName().toStdString();
}

// The navigation column lights only the shown page's button: the archive's and the address book's
// buttons open their dialog pages and are not left lit beside "Psát zprávu" when those close.
TEST_F(ListPagesTest, OnlyTheShownPagesButtonStaysLitAfterTheArchiveOrAddressBook) {
    Open(*service);
    SignIn(demo.email, demo.password);
    // Samples the pixel at x = 1 halfway down the button, where the lit marker is drawn.
    const auto leftEdge = [](QWidget& button) {
        return button.grab().toImage().pixelColor(1, button.height() / 2);
    };
    const QColor lit = leftEdge(*window().btnMessage);
    // If the lit colour were white, the checks below could not tell a lit button from an unlit
    // one.
    ASSERT_NE(lit, QColor(Qt::white));
    for (QToolButton* button : {window().btnMail, window().btnContacts}) {
        SCOPED_TRACE(button->objectName().toStdString());
        ASSERT_TRUE(InDialog([&] { button->click(); }, [](TfrmUnidlgDorin&) {}));
        EXPECT_EQ(leftEdge(*button), QColor(Qt::white));
        EXPECT_EQ(leftEdge(*window().btnMessage), lit);
    }
}

// A recipient taken from the address book page or a message reused from the archive is no longer
// the sidebar's contact: its selection is cleared, so that "Upravit kontakt" and "Vymazat kontakt"
// cannot act on a contact the user is not looking at.
TEST_F(ArchiveTest, ARecipientFromAPageClearsTheSidebarsSelection) {
    Open(*service);
    SignIn(demo.email, demo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    Archive("608111222", "Ahoj");
    QListWidget* sidebar = window().listKontakty;
    // Selecting a contact with the Down key must set the store's main selection and enable
    // editing. Otherwise the later checks would prove nothing. The ASSERTs only leave the lambda,
    // hence ASSERT_NO_FATAL_FAILURE at each call.
    const auto selectInSidebar = [&] {
        sidebar->setFocus();
        QTest::keyClick(sidebar, Qt::Key_Down);
        ASSERT_GE(desktop->objects().contacts.mainSelection, 0);
        ASSERT_TRUE(window().btnUpravitKontakt->isEnabled());
    };
    const auto expectCleared = [&](const char* page) {
        EXPECT_TRUE(sidebar->selectedItems().isEmpty()) << page;
        EXPECT_EQ(desktop->objects().contacts.mainSelection, -1) << page;
        EXPECT_FALSE(window().btnUpravitKontakt->isEnabled()) << page;
        EXPECT_FALSE(window().btnVymazatKontakt->isEnabled()) << page;
    };

    ASSERT_NO_FATAL_FAILURE(selectInSidebar());
    ASSERT_TRUE(InDialog([&] { window().btnAdresarKontaktu->click(); },
                         [&](TfrmUnidlgDorin& d) {
                             // Takes a recipient from the address book page with the save button,
                             // as opposed to the Return key used elsewhere.
                             ClickRow(*d.list6Kontakty, 2);
                             d.btnUlozit->click();
                             EXPECT_TRUE(d.saved);
                         }));
    expectCleared("address book");

    ASSERT_NO_FATAL_FAILURE(selectInSidebar());
    ASSERT_TRUE(InArchive([&](TfrmUnidlgDorin& d) {
        d.btn12PouzitJakoNovouZpravu->click();
        EXPECT_TRUE(d.saved);
    }));
    expectCleared("archive");
}

TEST_F(ListPagesTest, TheAddressBookSearchesAndEditsThroughTheRowMap) {
    Open(*service);
    SignIn(demo.email, demo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    MessageBoxes::TakeAnswered();
    QStringList nested;
    // This handler stays connected for the whole test. It records the item of each contact editor
    // that opens and closes that editor, so every edit below returns at once.
    QObject::connect(&window(), &TfrmMainDorin::dialogOpened, &window(),
                     [&](TfrmUnidlgDorin* inner) {
                         if (inner->pageName == QLatin1String("NovyKontakt")) {
                             nested << QString::number(inner->item);
                             QTimer::singleShot(0, inner, &QDialog::reject);
                         }
                     });

    ASSERT_TRUE(InDialog(
        [&] { window().btnAdresarKontaktu->click(); },
        [&](TfrmUnidlgDorin& d) {
            StoreListView& list = *d.list6Kontakty;
            QTest::keyClicks(d.edit6Hledat, QStringLiteral("CERNY"));
            ASSERT_EQ(list.rows().rowCount(), 1);
            EXPECT_EQ(d.label6StatusText->text(), U("Počet kontaktů ve Vašem adresáři: 1"));
            EXPECT_EQ(Row(list, 0), U("Tomáš Černý"));
            ClickRow(list, 0);
            d.btn6UpravitKontakt->click();
            // The editor's item is looked up as a stored contact. The one filtered row must
            // therefore map back to the contact that row shows, not to the contact at row 0 of the
            // unfiltered list.
            EXPECT_EQ(ContactName(nested.value(0).toInt()), U("Tomáš Černý"));
            EXPECT_EQ(Row(list, list.CurrentRow()), U("Tomáš Černý")) << "still selected";

            // Deleting the first contact keeps the rows mapped to the right contacts.
            d.edit6Hledat->clear();
            ClickRow(list, 0);
            MessageBoxes::SetNextAnswer(platform::MessageAnswer::Yes);
            QTest::keyClick(&list, Qt::Key_Delete);
            ASSERT_EQ(list.rows().rowCount(), 2);
            EXPECT_EQ(d.label6StatusText->text(), U("Počet kontaktů ve Vašem adresáři: 2"));
            ClickRow(list, 1);
            // After the deletion, the contacts that follow in the store take new positions. Row 1
            // must still open the editor for the same contact.
            d.mnuUpravitKontakt->trigger();
            EXPECT_EQ(ContactName(nested.value(1).toInt()), U("Tomáš Černý"));

            // Without a selection the actions only tell the user.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, BelowTheRows(list));
            EXPECT_FALSE(d.btn6VymazatKontakt->isEnabled());
            QTest::keyClick(&list, Qt::Key_Delete);
            EXPECT_EQ(BoxesTitled("Vyberte kontakt").size(), 1u);
            EXPECT_EQ(list.rows().rowCount(), 2);
        }));
    // Only the two edit actions opened the contact editor. Neither the failed Delete nor the other
    // steps did.
    EXPECT_EQ(nested.size(), 2);
}

} // namespace
