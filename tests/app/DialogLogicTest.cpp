// The rules behind the contact editor and the credit page: saving into the address book, and
// whether the credit pays for the text.
#include "app/ContactEditing.h"
#include "app/CreditInfo.h"
#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace ce = contact_editing;

class ContactEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().Fill(Deployment{});
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768,
                                                  InstallationRoots(folder.path()));
        contacts().SetFiles(TNKontakty::Files{folder.path() / "contacts-dorin.dat", {}, {}});
    }
    TNKontakty& contacts() { return objects->contacts; }
    int AddStored(const char* name, const char* phone) {
        const int index = contacts().Add(Cz(name));
        contacts()[index].phone().Assign(phone);
        contacts()[index].note.Assign("poznamka");
        contacts()[index].modified = false;
        return index;
    }
    // The contacts file as the next sign-in reads it.
    std::unique_ptr<TNKontakty> Reloaded() {
        auto store = std::make_unique<TNKontakty>(objects->common);
        store->SetFiles(contacts().files());
        bool needsUpload = false;
        store->Load(needsUpload);
        return store;
    }

    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    std::unique_ptr<GlobalObjects> objects;
    RecordedMessages messages;
};

TEST_F(ContactEditingTest, ANewContactStartsEmptyAndIsSavedForTheService) {
    const int other = AddStored("Jan Novák", "777123456");
    ASSERT_TRUE(ce::Begin(contacts(), other));
    EXPECT_EQ(contacts().editBuffer.fullName, Cz("Jan Novák"));

    // A new contact right after editing another one shows nothing of it.
    EXPECT_FALSE(ce::Begin(contacts(), ce::kNewContactFromRecipient));
    EXPECT_TRUE(contacts().editBuffer.fullName.view().empty());
    EXPECT_TRUE(contacts().editBuffer.note.view().empty());
    EXPECT_EQ(contacts().editedIndex, -1);

    contacts().editBuffer.fullName = Cz("Eva Malá");
    contacts().editBuffer.phone().Assign("777111222");
    contacts().editBuffer.itemInfo[0] = 4;
    EXPECT_EQ(ce::Save(objects->context, ce::kNewContactFromRecipient), ce::SaveResult::Saved);
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(contacts().count(), 2);
    EXPECT_EQ(contacts()[1].fullName, Cz("Eva Malá"));
    EXPECT_EQ(contacts()[1].gateId(), 4);
    EXPECT_TRUE(contacts()[1].modified);
    EXPECT_FALSE(contacts()[0].modified) << "the other contact is left alone";
    EXPECT_TRUE(g.syncRequested);

    const auto stored = Reloaded();
    ASSERT_EQ(stored->count(), 2);
    EXPECT_EQ((*stored)[1].phone().str(), "777111222");
    EXPECT_TRUE((*stored)[1].modified);
}

// A synchronisation may run while the editor is open and give the contact its identifier at the
// service; saving must not take it back, or the service would get the contact twice.
TEST_F(ContactEditingTest, SavingAnEditKeepsWhatTheSynchronisationChangedMeanwhile) {
    const int index = AddStored("Jan Novák", "777123456");
    ASSERT_TRUE(ce::Begin(contacts(), index));
    contacts()[index].serverId = 77;
    contacts()[index].syncStamp = 1234;
    contacts().editBuffer.email().Assign("jan@example.cz");

    EXPECT_EQ(ce::Save(objects->context, index), ce::SaveResult::Saved);
    const TNKontakt& saved = contacts()[index];
    EXPECT_EQ(saved.serverId, 77u);
    EXPECT_EQ(saved.syncStamp, 1234);
    EXPECT_EQ(saved.email().str(), "jan@example.cz");
    EXPECT_EQ(saved.phone().str(), "777123456");
    EXPECT_EQ(saved.note.str(), "poznamka");
    EXPECT_TRUE(saved.modified);
    EXPECT_EQ(contacts().count(), 1);
}

TEST_F(ContactEditingTest, AMissingNameIsRefusedAndNothingChanges) {
    const int index = AddStored("Jan Novák", "777123456");
    ASSERT_TRUE(ce::Begin(contacts(), index));
    contacts().editBuffer.fullName.Clear();
    contacts().editBuffer.phone().Assign("608000000");

    EXPECT_EQ(ce::Save(objects->context, index), ce::SaveResult::NameMissing);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "Chyba");
    EXPECT_EQ(messages.messages[0].text,
              ToWin1250("Není vyplněna položka \"Celé jméno\"!\nTato položka je povinná.\n"
                        "Vyplňte ji a opakujte uložení kontaktu."));
    EXPECT_EQ(contacts()[index].phone().str(), "777123456");
    EXPECT_FALSE(g.syncRequested);
    EXPECT_FALSE(std::filesystem::exists(contacts().files().current));
}

// The synchronisation may fill the address book while the editor is open.
TEST_F(ContactEditingTest, ANewContactFindsNoRoomInAFullAddressBook) {
    for (int i = 0; i < TNKontakty::kMaxContacts; ++i)
        contacts().Add(TNString("x"));
    ce::Begin(contacts(), ce::kNewContact);
    contacts().editBuffer.fullName.Assign("Eva");

    EXPECT_EQ(ce::Save(objects->context, ce::kNewContact), ce::SaveResult::NotAdded);
    EXPECT_EQ(contacts().count(), TNKontakty::kMaxContacts);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, TNKontakty::CapacityCaption().str());
    EXPECT_FALSE(g.syncRequested);
}

// A message box runs its own event loop: a repaint of the sidebar or a window request in it
// reaches for the contacts, so the box must never wait while their lock is held.
TEST_F(ContactEditingTest, TheBoxOfAFullAddressBookIsShownWithTheContactsUnlocked) {
    for (int i = 0; i < TNKontakty::kMaxContacts; ++i)
        contacts().Add(TNString("x"));
    ce::Begin(contacts(), ce::kNewContact);
    contacts().editBuffer.fullName.Assign("Eva");
    std::mutex* const store = contacts().lock().mutex();
    std::vector<bool> unlockedAtBox;
    const platform::MessageHandler recording =
        platform::SetMessageHandler([&](const platform::MessageRequest&) {
            // Another thread asks, as the window's own lock of a mutex it holds would hang.
            bool unlocked = false;
            std::thread([&] {
                unlocked = store->try_lock();
                if (unlocked)
                    store->unlock();
            }).join();
            unlockedAtBox.push_back(unlocked);
            return platform::MessageAnswer::Ok;
        });

    EXPECT_EQ(ce::Save(objects->context, ce::kNewContact), ce::SaveResult::NotAdded);
    platform::SetMessageHandler(recording);
    EXPECT_EQ(unlockedAtBox, std::vector<bool>{true});
}

// A contact deleted since the editor opened (by the user elsewhere, or at the service) is not
// edited in vain: the save brings it back as a new contact with the editor's fields.
TEST_F(ContactEditingTest, AnEditOfADeletedContactComesBackAsANewContact) {
    const int index = AddStored("Jan Novák", "777123456");
    ASSERT_TRUE(ce::Begin(contacts(), index));
    contacts().MarkForDeletion(index);
    contacts().editBuffer.email().Assign("jan@example.cz");

    EXPECT_EQ(ce::Save(objects->context, index), ce::SaveResult::Saved);
    ASSERT_EQ(contacts().count(), 2);
    EXPECT_TRUE(contacts()[index].deletePending) << "the deletion still goes to the service";
    const TNKontakt& back = contacts()[1];
    EXPECT_TRUE(back.IsListed());
    EXPECT_TRUE(back.modified);
    EXPECT_EQ(back.serverId, 0u);
    EXPECT_EQ(back.fullName, Cz("Jan Novák"));
    EXPECT_EQ(back.phone().str(), "777123456");
    EXPECT_EQ(back.email().str(), "jan@example.cz");
    EXPECT_EQ(contacts().FindByPhone(TNString("777123456")), 1)
        << "the recipient row recognises the listed contact, not the deleted one";
}

TEST(CreditInfoTest, TheCreditPaysForEveryMessageOfTheTextOrNot) {
    struct Case {
        int length;
        std::int32_t credit;
        std::int32_t price;
        std::int32_t unlimited;
        int messages;
        bool enough;
    };
    const Case cases[] = {
        {0, 0, 75, 0, 1, false},    {160, 75, 75, 0, 1, true},  {161, 100, 75, 0, 2, false},
        {161, 150, 75, 0, 2, true}, {320, 150, 75, 0, 2, true}, {321, 150, 75, 0, 3, false},
        {480, 0, 300, 1, 3, true},
    };
    for (const Case& c : cases) {
        TNGlobalState g;
        g.singleMessageLength = 160; // as the gate change leaves it
        g.credit = c.credit;
        g.messagePrice = c.price;
        g.unlimitedMessages = c.unlimited;
        const CreditStatus page = DescribeCredit(g, c.length);
        EXPECT_EQ(page.messagesNeeded, c.messages) << c.length;
        EXPECT_EQ(page.enough, c.enough) << c.length << " " << c.credit;
        EXPECT_EQ(page.status,
                  ToWin1250(c.enough ? "Máte dostatek kreditu" : "Nemáte dostatečný kredit!"));
    }
    TNGlobalState g;
    g.credit = 100;
    g.messagePrice = 75;
    const CreditStatus page = DescribeCredit(g, 161);
    EXPECT_EQ(page.totalCredit, ToWin1250("1,00 Kč"));
    EXPECT_EQ(page.price, ToWin1250("0,75 Kč vč. DPH\n(nejsme plátci DPH)"));
}

TEST(CreditInfoTest, AHugePriceDoesNotWrapIntoEnoughCredit) {
    TNGlobalState g;
    g.singleMessageLength = 160;
    g.credit = 1000;
    g.messagePrice = 1'500'000'000;
    EXPECT_FALSE(DescribeCredit(g, 480).enough);
}

} // namespace
