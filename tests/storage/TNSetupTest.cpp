/*
 * Checks TNSetup, the keyed settings store: its 64 registered keys and their defaults, the typed
 * getters and setters, and Save and Load of the settings file. Each test gets a fixture with its
 * own pair of TempFolders, a protection key file set in SetUp, and a store built for a 1280x1024
 * screen. WriteSettings hand-writes a file of header, item count and raw items, so Load can be fed
 * old, damaged or oversized input. The tests also check that passwords are stored protected, that
 * the service account password is left out, and that unreadable files are kept beside the new one
 * on the next Save.
 */
#include "storage/TNSetup.h"

#include "platform/ProtectedData.h"
#include "tests/storage/RecordBytes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace recordbytes;

namespace {

constexpr const char* kMagic = "KalveraAppSetup";
// The store's item count after construction; Save registers one more key, SmsUcet_Pass, at this
// index.
constexpr int kRegisteredCount = 64;

class TNSetupTest : public ::testing::Test {
protected:
    // Points protection at a key file inside this test's own config folder; SetUp runs before each
    // test, so a test that changes the key file affects only itself.
    void SetUp() override { platform::SetProtectionKeyFile(config / "Kalvera" / "key"); }

    // A settings file holding only the given items.
    void WriteSettings(const std::string& items, int count, int version = 2) {
        // The file sits in a per-account folder that does not exist yet; count is written as
        // given, so a test can declare more or fewer items than it supplies.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << Header(kMagic, version) + U32(count) + items;
    }
    std::string FileBytes() const { return TempFolder::ReadFile(file); }
    // The bytes after the header and the item count.
    std::string ItemBytes() const { return FileBytes().substr(2 + 15 + 2 + 4); }

    TempFolder config;
    TempFolder data;
    fs::path file = data / "jan@example.cz" / "setup-dorin.dat";
    // The two numbers are the screen size that goes into the window keys' names, as in
    // OknoX_1280x1024.
    TNSetup setup{kMagic, 1280, 1024};
};

TEST_F(TNSetupTest, DefaultsApplyBeforeAnyFileIsRead) {
    // The registered defaults apply without any Load call.
    EXPECT_TRUE(setup.GetBool("Archivovat"));
    EXPECT_EQ(setup.GetInt("SirkaSidebaru"), 180);
    EXPECT_EQ(setup.GetInt("SMSmanagerCredit"), -1);
    EXPECT_FALSE(setup.GetBool("SettingsAppExitAllowed"));
    // A missing key reads as nothing, whatever getter asks.
    EXPECT_EQ(setup.FindKey("Chybi"), -1);
    EXPECT_EQ(setup.GetInt("Chybi"), 0);
    EXPECT_EQ(setup.GetText("Chybi"), "");
    EXPECT_FALSE(setup.GetBool("Chybi"));
    // The getters do not look at the type.
    EXPECT_EQ(setup.GetText("SirkaSidebaru"), "");
}

TEST_F(TNSetupTest, RegistersTheKeysInOrderWithTheScreenSizeInTheWindowKeys) {
    ASSERT_EQ(setup.count(), kRegisteredCount);
    EXPECT_EQ(setup.item(0).key.str(), "ShowTrayIcon403");
    EXPECT_EQ(setup.item(kRegisteredCount - 1).key.str(), "SettingsAppExitAllowed");
    struct Geometry {
        const char* key;
        std::int32_t type;
        std::int32_t value;
    };
    // The five window keys sit at indices 11 to 15 with the screen size in their names; type 3
    // holds the int defaults and type 4 the boolean one.
    const Geometry expected[] = {{"OknoX_1280x1024", 3, -1},
                                 {"OknoY_1280x1024", 3, -1},
                                 {"SirkaOkna_1280x1024", 3, 750},
                                 {"VyskaOkna_1280x1024", 3, 570},
                                 {"Maximalizovano_1280x1024", 4, 0}};
    for (int i = 0; i < 5; ++i) {
        const TNSetupItem& item = setup.item(11 + i);
        EXPECT_EQ(item.key.str(), expected[i].key);
        EXPECT_EQ(item.type, expected[i].type) << expected[i].key;
        EXPECT_EQ(item.value, expected[i].value) << expected[i].key;
    }
    // Another screen size changes the names but not the positions: the width key is still at index
    // 13 = 11 + 2.
    EXPECT_EQ(TNSetup(kMagic, 1920, 1080).FindKey("SirkaOkna_1920x1080"), 13);
}

TEST_F(TNSetupTest, SavedFileStartsWithTheHeaderAndTheFirstItem) {
    ASSERT_TRUE(setup.Save(file));
    // Header, then an item count of 65 because Save adds SmsUcet_Pass, then ShowTrayIcon403 as a
    // type 4 item with value byte 0.
    const std::string expected = std::string("\x0F\x00", 2) + "KalveraAppSetup" +
                                 std::string("\x02\x00", 2) + U32(kRegisteredCount + 1) +
                                 Item(4, "ShowTrayIcon403", std::string(1, '\0'));
    EXPECT_EQ(FileBytes().substr(0, expected.size()), expected);
    // The service account's password is registered by the save itself, last.
    EXPECT_EQ(setup.item(kRegisteredCount).key.str(), "SmsUcet_Pass");
}

TEST_F(TNSetupTest, FileValuesOverrideDefaultsAndUnknownKeysAreKeptAfterTheRegisteredOnes) {
    // A two-item file: Archivovat set to false, and X, a key that no registration knows.
    WriteSettings(Item(4, "Archivovat", std::string(1, '\0')) + Item(51, "X", Text("y", 2)), 2);
    ASSERT_TRUE(setup.Load(file));
    EXPECT_FALSE(setup.GetBool("Archivovat"));
    EXPECT_EQ(setup.GetText("X"), "y");
    EXPECT_TRUE(setup.GetBool("PovolitZvuk")); // absent from the file: the default stays

    // After Save, the unknown key is written after the last registered key, and both items from
    // the file appear with their loaded values.
    ASSERT_TRUE(setup.Save(file));
    const std::string items = ItemBytes();
    const std::string x = Item(51, "X", Text("y", 2));
    const std::string archivovat = Item(4, "Archivovat", std::string(1, '\0'));
    const std::string lastRegistered = Item(4, "SettingsAppExitAllowed", std::string(1, '\0'));
    ASSERT_NE(items.find(x), std::string::npos);
    EXPECT_NE(items.find(archivovat), std::string::npos);
    EXPECT_LT(items.find(lastRegistered), items.find(x));
}

// Every registered key written with each type the program's setters use and with numbers beyond
// what one and two bytes hold: the key keeps its registered type, and what the store holds is what
// the file gives back. A number the type cannot hold is refused and the value stays as it was.
TEST_F(TNSetupTest, RegisteredKeysKeepTheirTypeAndTheFileGivesBackWhatTheStoreHolds) {
    const std::int32_t askedTypes[] = {1, 2, 3, 4};
    const std::int32_t numbers[] = {7, 255, 300, 65535, 70000, -1};
    for (const std::int32_t asked : askedTypes) {
        for (const std::int32_t number : numbers) {
            SCOPED_TRACE("type " + std::to_string(asked) + ", number " + std::to_string(number));
            TNSetup written(kMagic, 1280, 1024);
            for (int i = 0; i < kRegisteredCount; ++i) {
                const TNSetupItem& item = written.item(i);
                // Captured before the call, because a refused number must leave this value
                // unchanged.
                const std::int32_t before = item.value;
                const int result = written.SetInt(item.key.str(), number, asked);
                // The asked type has no effect on a registered key: the type is compared with the
                // untouched fixture store's type.
                EXPECT_EQ(written.item(i).type, setup.item(i).type) << item.key.str();
                // Types 3 and 4 take any number, type 1 only 0 to 255, and type 2 only 0 to 65535.
                // So 300 is refused by a type 1 key, 70000 by types 1 and 2, and -1 by both; a
                // type 4 key stores 1 for any nonzero number.
                const bool fits = item.type == 3 || item.type == 4 ||
                                  (number >= 0 && number <= (item.type == 1 ? 255 : 65535));
                // SetInt returns the key's index when it accepts the number and -1 when it refuses
                // it.
                EXPECT_EQ(result, fits ? i : -1) << item.key.str();
                const std::int32_t expected =
                    !fits ? before : (item.type == 4 ? (number != 0 ? 1 : 0) : number);
                EXPECT_EQ(written.item(i).value, expected) << item.key.str();
            }
            // Save registers one more key, but only the 64 registered indices are compared after
            // reloading.
            ASSERT_TRUE(written.Save(file));
            TNSetup reloaded(kMagic, 1280, 1024);
            ASSERT_TRUE(reloaded.Load(file));
            for (int i = 0; i < kRegisteredCount; ++i) {
                EXPECT_EQ(reloaded.item(i).type, setup.item(i).type) << setup.item(i).key.str();
                EXPECT_EQ(reloaded.item(i).value, written.item(i).value) << setup.item(i).key.str();
            }
        }
    }
}

TEST_F(TNSetupTest, ARegisteredKeyTakesNoTextAndAnUnregisteredOneKeepsTheTypeAsked) {
    // A registered boolean key refuses text: the call returns -1, and the value and type stay
    // unchanged.
    EXPECT_EQ(setup.SetText("Archivovat", "ano", 50), -1);
    EXPECT_TRUE(setup.GetBool("Archivovat"));
    EXPECT_EQ(setup.item(setup.FindKey("Archivovat")).type, 4);
    // Unregistered keys are typed by their setter, and still refuse what the type cannot hold.
    EXPECT_EQ(setup.SetInt("Zaporne", -1, 3), kRegisteredCount);
    // 300 does not fit type 1, so the unregistered key is not even created.
    EXPECT_EQ(setup.SetInt("Maly", 300, 1), -1);
    EXPECT_EQ(setup.FindKey("Maly"), -1);
    ASSERT_TRUE(setup.Save(file));
    // -1 as type 3 is written as four 0xFF bytes.
    EXPECT_NE(ItemBytes().find(Item(3, "Zaporne", "\xFF\xFF\xFF\xFF")), std::string::npos);
    TNSetup reloaded(kMagic, 1280, 1024);
    ASSERT_TRUE(reloaded.Load(file));
    EXPECT_EQ(reloaded.GetInt("Zaporne"), -1);
}

// A file written before the types were kept holds some registered keys in another form.
TEST_F(TNSetupTest, ARegisteredKeyReadInAnotherFormTakesItsTypeOrKeepsTheDefault) {
    // Four older forms: a one-byte width, a four-byte number too big for two bytes, a four-byte
    // number for a boolean, and text for a boolean.
    WriteSettings(Item(1, "SirkaSidebaru", "\x2C") + Item(3, "Brana", U32(70000)) +
                      Item(3, "PovolitZvuk", U32(0)) + Item(50, "Archivovat", Text("ano", 1)),
                  4);
    ASSERT_TRUE(setup.Load(file));
    const auto typeOf = [this](const char* key) { return setup.item(setup.FindKey(key)).type; };
    // The type 1 value 44 fits the registered type 2, so it is taken and the item is retyped.
    EXPECT_EQ(setup.GetInt("SirkaSidebaru"), 44);
    EXPECT_EQ(typeOf("SirkaSidebaru"), 2);
    EXPECT_EQ(setup.GetInt("Brana"), 0) << "beyond two bytes: the default";
    EXPECT_EQ(typeOf("Brana"), 2);
    // An int 0 read into a boolean key becomes false with type 4; the text "ano" is not taken for
    // a boolean, so Archivovat keeps its default true.
    EXPECT_FALSE(setup.GetBool("PovolitZvuk"));
    EXPECT_EQ(typeOf("PovolitZvuk"), 4);
    EXPECT_TRUE(setup.GetBool("Archivovat"));
    EXPECT_EQ(typeOf("Archivovat"), 4);
}

// Signing out and in as someone else starts from the registered defaults.
TEST_F(TNSetupTest, ResetToDefaultsDropsEveryValueAndEveryAddedKey) {
    setup.SetInt("SirkaSidebaru", 300, 2);
    setup.SetText("SMSmanagerLogin", "jan", 51);
    setup.SetText("Proxy_Pass", "tajne", 51);
    setup.ResetToDefaults();
    // The reset returns the count to 64 and every registered item to a fresh store's key, type and
    // value.
    EXPECT_EQ(setup.count(), kRegisteredCount);
    EXPECT_EQ(setup.GetInt("SirkaSidebaru"), 180);
    EXPECT_EQ(setup.FindKey("SMSmanagerLogin"), -1);
    EXPECT_EQ(setup.GetText("Proxy_Pass"), "");
    TNSetup fresh(kMagic, 1280, 1024);
    for (int i = 0; i < kRegisteredCount; ++i) {
        EXPECT_EQ(setup.item(i).key, fresh.item(i).key);
        EXPECT_EQ(setup.item(i).type, fresh.item(i).type);
        EXPECT_EQ(setup.item(i).value, fresh.item(i).value);
    }
}

TEST_F(TNSetupTest, TheServiceAccountPasswordIsNeverWritten) {
    setup.SetText("SmsUcet_Pass", "abc", 51);
    ASSERT_TRUE(setup.Save(file));
    const std::string items = ItemBytes();
    // Even after being set, the password is written as an empty type 50 text, and the set value
    // appears nowhere in the file.
    EXPECT_NE(items.find(Item(50, "SmsUcet_Pass", Text("", 1))), std::string::npos);
    EXPECT_FALSE(HoldsSecret(items, "abc"));
}

TEST_F(TNSetupTest, ValuesOfEveryKindSurviveSaveAndLoad) {
    // One key of each kind: three text types, a list of 2 and an array of 3 set through SetInt, a
    // boolean, and a negative int.
    setup.SetText("Prijemce", "777123456", 50);
    setup.SetText("TextZpravy", std::string(300, 'z'), 51);
    setup.SetText("Podpis_Text", "Jan Nov\xE1k", 52);
    setup.SetInt("Seznam", 2, 111);
    setup.SetInt("Pole", 3, 102);
    setup.SetInt("ShowTrayIcon", 1, 4);
    setup.SetInt("Novinky_ID2", -7, 3);
    ASSERT_TRUE(setup.Save(file));

    TNSetup reloaded(kMagic, 1280, 1024);
    ASSERT_TRUE(reloaded.Load(file));
    // Every item, added keys included, reloads at the same index with the same type, value and
    // text.
    EXPECT_EQ(reloaded.count(), setup.count());
    for (int i = 0; i < setup.count(); ++i) {
        const TNSetupItem& saved = setup.item(i);
        const TNSetupItem& loaded = reloaded.item(i);
        EXPECT_EQ(loaded.key, saved.key);
        EXPECT_EQ(loaded.type, saved.type) << saved.key.str();
        EXPECT_EQ(loaded.value, saved.value) << saved.key.str();
        EXPECT_EQ(loaded.text, saved.text) << saved.key.str();
    }
    EXPECT_EQ(reloaded.GetText("TextZpravy"), std::string(300, 'z'));
    EXPECT_EQ(reloaded.item(reloaded.FindKey("Seznam")).stringList.count(), 2);
}

TEST_F(TNSetupTest, AFileOfAnotherVersionIsIgnoredAndKeptBesideOnTheNextSave) {
    // A version 3 file with one item: Load refuses it whole, so the file's false never applies.
    WriteSettings(Item(4, "Archivovat", std::string(1, '\0')), 1, 3);
    const std::string foreign = FileBytes();
    EXPECT_FALSE(setup.Load(file));
    EXPECT_TRUE(setup.GetBool("Archivovat"));

    // Save keeps the refused file byte for byte under setup-dorin.dat.unreadable-, and the new
    // file then loads.
    ASSERT_TRUE(setup.Save(file));
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with("setup-dorin.dat.unreadable-")) {
            ++kept;
            EXPECT_EQ(TempFolder::ReadFile(entry.path()), foreign);
        }
    }
    EXPECT_EQ(kept, 1);
    TNSetup reloaded(kMagic, 1280, 1024);
    EXPECT_TRUE(reloaded.Load(file));
}

TEST_F(TNSetupTest, AFileCutShortKeepsTheItemsBeforeTheCut) {
    const std::string whole = Item(4, "Archivovat", std::string(1, '\0')) +
                              Item(2, "SirkaSidebaru", U16(250)) + Item(51, "X", Text("yyyy", 2));
    // The last two bytes are cut from X's text, so Load fails; the two whole items before the cut
    // apply, and X is not added.
    WriteSettings(whole.substr(0, whole.size() - 2), 3);
    EXPECT_FALSE(setup.Load(file));
    EXPECT_FALSE(setup.GetBool("Archivovat"));
    EXPECT_EQ(setup.GetInt("SirkaSidebaru"), 250);
    EXPECT_EQ(setup.FindKey("X"), -1);
}

TEST_F(TNSetupTest, ACountThatEndsBeforeTheFileIsKeptBesideNotShortened) {
    // One flipped bit: ten items declared as two.
    std::string items;
    for (int i = 0; i < 10; ++i)
        items += Item(51, "Klic" + std::to_string(i), Text("hodnota " + std::to_string(i), 2));
    // Ten items under a count of 2: the two declared items apply, yet Load fails because bytes
    // remain after them.
    WriteSettings(items, 2);
    const std::string damaged = FileBytes();
    EXPECT_FALSE(setup.Load(file));
    EXPECT_EQ(setup.GetText("Klic1"), "hodnota 1");

    // Save keeps the damaged file beside the new one rather than dropping the eight items the
    // count hides.
    ASSERT_TRUE(setup.Save(file));
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("setup-dorin.dat.unreadable-")) {
            ++kept;
            EXPECT_EQ(TempFolder::ReadFile(entry.path()), damaged);
        }
    EXPECT_EQ(kept, 1);
}

TEST_F(TNSetupTest, AListOfMillionsOfEntriesIsRefusedAndKeptBeside) {
    // Two million empty texts of an 8-bit prefix: one byte each in the file.
    const std::string huge = Item(111, "Seznam", U32(2'000'000) + std::string(2'000'000, '\0'));
    // The list comes after a good item, and every entry byte is present, so the refusal comes from
    // the entry bound alone.
    WriteSettings(Item(4, "Archivovat", std::string(1, '\0')) + huge, 2);
    EXPECT_FALSE(setup.Load(file));
    EXPECT_FALSE(setup.GetBool("Archivovat")) << "the items before the list still apply";
    EXPECT_EQ(setup.FindKey("Seznam"), -1);

    // A list within the bound loads whole.
    const int allowed = TNSetupItem::kMaxElements;
    // Exactly kMaxElements entries are accepted, so the bound is inclusive.
    WriteSettings(Item(111, "Seznam", U32(allowed) + std::string(allowed, '\0')), 1);
    TNSetup other(kMagic, 1280, 1024);
    EXPECT_TRUE(other.Load(file));
    EXPECT_EQ(other.item(other.FindKey("Seznam")).stringList.count(), allowed);
}

TEST_F(TNSetupTest, ManyKeysLoadInFileOrderAndAreFoundByKey) {
    constexpr int kKeys = 20'000;
    std::string items;
    for (int i = 0; i < kKeys; ++i)
        items += Item(3, "K" + std::to_string((i * 7919) % kKeys), U32(static_cast<unsigned>(i)));
    WriteSettings(items, kKeys);
    ASSERT_TRUE(setup.Load(file));
    ASSERT_EQ(setup.count(), kRegisteredCount + kKeys);
    for (int i = 0; i < kKeys; ++i) {
        const std::string key = "K" + std::to_string((i * 7919) % kKeys);
        // Each key is found at its file position after the 64 registered ones.
        ASSERT_EQ(setup.FindKey(key), kRegisteredCount + i) << key;
        ASSERT_EQ(setup.GetInt(key), i);
    }
    // The index follows a reset: added keys are gone, registered ones are found again.
    setup.ResetToDefaults();
    EXPECT_EQ(setup.FindKey("K1"), -1);
    EXPECT_EQ(setup.FindKey("ShowTrayIcon403"), 0);
    // A new key added after the reset takes the first free index, 64.
    EXPECT_EQ(setup.SetInt("K1", 5, 3), kRegisteredCount);
}

TEST_F(TNSetupTest, AnAbsurdItemCountReadsNothing) {
    // -1 as the count is written as 0xFFFFFFFF; no item is applied, not even the one present.
    WriteSettings(Item(4, "Archivovat", std::string(1, '\0')), -1);
    EXPECT_FALSE(setup.Load(file));
    EXPECT_TRUE(setup.GetBool("Archivovat"));
}

TEST_F(TNSetupTest, NothingIsWrittenWithoutAFilePath) {
    // An empty path makes both Save and Load fail.
    EXPECT_FALSE(setup.Save({}));
    EXPECT_FALSE(setup.Load({}));
}

TEST_F(TNSetupTest, PasswordsAreStoredProtectedAndReadBackInClear) {
    setup.SetText("Proxy_Pass", "proxyHeslo42", 51);
    setup.SetText("SMSmanagerPass", "smsHeslo77", 51);
    ASSERT_TRUE(setup.Save(file));
    const std::string bytes = FileBytes();
    // Neither password may appear in the file in clear, while the store in memory keeps the clear
    // text.
    EXPECT_FALSE(HoldsSecret(bytes, "proxyHeslo42"));
    EXPECT_FALSE(HoldsSecret(bytes, "smsHeslo77"));
    EXPECT_TRUE(setup.GetText("Proxy_Pass") == "proxyHeslo42");

    TNSetup reloaded(kMagic, 1280, 1024);
    ASSERT_TRUE(reloaded.Load(file));
    EXPECT_EQ(reloaded.GetText("Proxy_Pass"), "proxyHeslo42");
    EXPECT_EQ(reloaded.GetText("SMSmanagerPass"), "smsHeslo77");
}

TEST_F(TNSetupTest, APlainPasswordOfAnEarlierVersionIsReadAndWrittenBackProtected) {
    // A type 51 password in plain text, as an earlier version wrote it, loads as written and is
    // protected on the next Save.
    WriteSettings(Item(51, "Proxy_Pass", Text("stareHeslo", 2)), 1);
    ASSERT_TRUE(setup.Load(file));
    EXPECT_EQ(setup.GetText("Proxy_Pass"), "stareHeslo");

    ASSERT_TRUE(setup.Save(file));
    EXPECT_FALSE(HoldsSecret(FileBytes(), "stareHeslo"));
    TNSetup reloaded(kMagic, 1280, 1024);
    ASSERT_TRUE(reloaded.Load(file));
    EXPECT_EQ(reloaded.GetText("Proxy_Pass"), "stareHeslo");
}

TEST_F(TNSetupTest, AProtectedValueThatCannotBeOpenedReadsAsEmpty) {
    std::string stored;
    ASSERT_TRUE(platform::Protect("tajne", stored));
    std::string tampered = stored;
    // Changes one character near the end of the protected form; the ternary makes sure the
    // character really differs.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    WriteSettings(
        Item(51, "Proxy_Pass", Text(tampered, 2)) + Item(51, "SMSmanagerPass", Text(stored, 2)), 2);
    // Load still succeeds; only the tampered value reads as empty.
    ASSERT_TRUE(setup.Load(file));
    EXPECT_EQ(setup.GetText("Proxy_Pass"), "");
    EXPECT_EQ(setup.GetText("SMSmanagerPass"), "tajne");

    // Under another key (another computer) the value is unreadable too.
    TempFolder otherConfig;
    // With the key file moved to an empty folder, the untampered value also reads as empty while
    // Load still succeeds.
    platform::SetProtectionKeyFile(otherConfig / "key");
    TNSetup elsewhere(kMagic, 1280, 1024);
    ASSERT_TRUE(elsewhere.Load(file));
    EXPECT_EQ(elsewhere.GetText("SMSmanagerPass"), "");
}

TEST_F(TNSetupTest, WithoutAKeyAPasswordIsLeftOutRatherThanWrittenInClear) {
    // An empty key file path leaves no key, so the password is saved as an empty type 51 text.
    platform::SetProtectionKeyFile({});
    setup.SetText("Proxy_Pass", "proxyHeslo42", 51);
    ASSERT_TRUE(setup.Save(file));
    EXPECT_FALSE(HoldsSecret(FileBytes(), "proxyHeslo42"));
    EXPECT_NE(ItemBytes().find(Item(51, "Proxy_Pass", Text("", 2))), std::string::npos);
}

TEST_F(TNSetupTest, SettersChangeTheTypeAndSizeListsAndArrays) {
    // SetInt with list type 110 makes a five-entry list at the new index 64; SetText then retypes
    // the same item to text type 50.
    const int index = setup.SetInt("Volny", 5, 110);
    EXPECT_EQ(index, kRegisteredCount);
    EXPECT_EQ(setup.item(index).type, 110);
    EXPECT_EQ(setup.item(index).stringList.count(), 5);
    EXPECT_EQ(setup.SetText("Volny", "ano", 50), index);
    EXPECT_EQ(setup.item(index).type, 50);
    EXPECT_EQ(setup.GetText("Volny"), "ano");
    // Type 100 makes a four-element array, and GetInt returns the count held in value.
    const int added = setup.SetInt("Nove", 4, 100);
    EXPECT_EQ(added, kRegisteredCount + 1);
    EXPECT_EQ(setup.item(added).intArray.size(), 4u);
    EXPECT_EQ(setup.GetInt("Nove"), 4);
}

TEST_F(TNSetupTest, UrlEncodedTextIsReadyForARequest) {
    setup.SetText("SmsUcet_Email", "jan x@example.cz", 50);
    // A space becomes +, while @ and . are percent-encoded with upper-case hex; a missing key
    // gives an empty string.
    EXPECT_EQ(setup.GetTextUrlEncoded("SmsUcet_Email"), "jan+x%40example%2Ecz");
    EXPECT_EQ(setup.GetTextUrlEncoded("Chybi"), "");
}

} // namespace
