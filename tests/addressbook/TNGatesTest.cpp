/*
 * Tests the gate list: the registered catalogue, the filled selection box with a prompt at
 * position 0 followed by the offered gates, the mapping in both directions between box positions
 * and gate ids, and the choice of gate for a recipient. The box is filled from the catalogue order
 * of offered gates; positions outside the box and gates outside it map to 0 or -1 as the tables
 * show.
 */
#include "addressbook/TNGates.h"

#include "TestFiles.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/TNStringList.h"
#include "core/Win1250.h"

#include <gtest/gtest.h>

namespace {

class GatesTest : public ::testing::Test {
protected:
    GatesTest() { gates.RegisterCatalogue(); }
    TNGates gates;
};

TEST_F(GatesTest, CatalogueHoldsTheSixGatesAndOffersOnlyTheServiceGate) {
    const struct {
        int id;
        const char* name;
        bool offered;
    } expected[] = {
        {1, "Vodafone zdarma", false},
        {2, "O2 zdarma", false},
        {3, "T-Mobile zdarma", false},
        {4, "Běžná SMS", true},
        {5, "SMSmanager.cz [0,75 Kč] Kvalitní", false},
        {6, "SMSmanager.cz [0,25 Kč] Levné", false},
    };
    ASSERT_EQ(gates.count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(gates[i].gateId, expected[i].id);
        EXPECT_EQ(gates[i].name, Cz(expected[i].name));
        EXPECT_EQ(gates[i].offered, expected[i].offered);
        // boxIndex stays -1 until FillBox places a gate.
        EXPECT_EQ(gates[i].boxIndex, -1) << "not placed before the box is filled";
    }
}

TEST_F(GatesTest, FilledBoxMapsPositionsAndGates) {
    TNStringList box;
    // The stale entry is gone after FillBox, so the box is rebuilt, not added to.
    box.Add("stale entry");
    gates.FillBox(box);
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box[0], Cz("Vyberte SMS bránu"));
    EXPECT_EQ(box[1], Cz("Běžná SMS"));

    const struct {
        int position;
        int gateId;
        const char* name;
    } positions[] = {{-1, 0, ""}, {0, 0, ""}, {1, 4, "Běžná SMS"}, {2, 0, ""}};
    for (const auto& p : positions) {
        EXPECT_EQ(gates.GateIdAt(p.position), p.gateId) << p.position;
        EXPECT_EQ(gates.NameAt(p.position), Cz(p.name)) << p.position;
    }
    const struct {
        int gateId;
        int position;
    } ids[] = {{4, 1}, {6, -1}, {1, -1}, {9, 0}, {0, 0}};
    for (const auto& g : ids)
        EXPECT_EQ(gates.PositionOf(g.gateId), g.position) << g.gateId;
}

TEST_F(GatesTest, OfferedGatesFollowTheCatalogueOrder) {
    TNGates more;
    // Gates are added as 6, 1, 4; the box lists six before four, following the order of addition
    // rather than the ids.
    more.Add(6, TNString("six"), true);
    more.Add(1, TNString("one"), false);
    more.Add(4, TNString("four"), true);
    TNStringList box;
    more.FillBox(box);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box[1], TNString("six"));
    EXPECT_EQ(more.GateIdAt(2), 4);
    EXPECT_EQ(more.PositionOf(6), 1);
    EXPECT_EQ(more.PositionOf(1), -1);
}

TEST_F(GatesTest, RecipientGateComesFromTheContactWithThatNumberOnly) {
    TNCommon common;
    TNKontakty contacts(common);
    contacts[contacts.Add(TNString("With gate"))].phone().Assign("603111222");
    // Setting the phone item's info to 2 gives this contact's number gate 2; the second contact
    // has no such setting and falls back to the service gate.
    contacts[0].itemInfo[TNKontakt::kPhoneItem] = 2;
    contacts[contacts.Add(TNString("Without"))].phone().Assign("777000111");

    EXPECT_EQ(TNGates::GateForRecipient(contacts, TNString("603111222")), 2);
    // A number not found among the contacts also gets the service gate, whatever its prefix,
    // including the empty string.
    EXPECT_EQ(TNGates::GateForRecipient(contacts, TNString("777000111")), TNGates::kServiceGate);
    // Whatever the operator prefix of an unknown number, the service's gate.
    for (const char* number : {"601000000", "720000000", "+420603111222", ""})
        EXPECT_EQ(TNGates::GateForRecipient(contacts, TNString(number)), TNGates::kServiceGate)
            << number;
}

} // namespace
