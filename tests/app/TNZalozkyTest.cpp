/*
 * Checks that TNZalozky hands out tab indices in order, keeps one active flag that follows Select,
 * and stores a status text per index whether or not a tab has that index.
 */
#include "app/TNZalozky.h"

#include <gtest/gtest.h>

namespace {

TEST(TNZalozkyTest, SelectingMovesTheActiveFlagAndMinusOneMeansTheFirst) {
    TNZalozky tabs;
    EXPECT_EQ(tabs.activeIndex(), -1);
    EXPECT_EQ(tabs.Add("Psát SMS", "PsatSMS", "fPsatSMS"), 0);
    EXPECT_EQ(tabs.Add("Druhá", "Druha", "fDruha"), 1);
    EXPECT_EQ(tabs[1].number, 1);
    EXPECT_EQ(tabs[1].reserved, -1);

    tabs.Select(1);
    EXPECT_FALSE(tabs[0].active);
    EXPECT_TRUE(tabs[1].active);
    // Select(-1) resolves to index 0 rather than staying at -1.
    tabs.Select(-1);
    EXPECT_EQ(tabs.activeIndex(), 0);
    EXPECT_TRUE(tabs[0].active);
    EXPECT_FALSE(tabs[1].active);
    // A tab that does not exist is kept as the active index, with no tab flagged.
    tabs.Select(5);
    EXPECT_EQ(tabs.activeIndex(), 5);
    EXPECT_FALSE(tabs[0].active || tabs[1].active);
}

TEST(TNZalozkyTest, StatusTextsAreKeptPerTabAndOnlyTheActiveOnesIsShown) {
    TNZalozky tabs;
    tabs.Add("Psát SMS", "PsatSMS", "fPsatSMS");
    tabs.Select(0);
    EXPECT_TRUE(tabs.SetStatus(0, "Připraven"));
    EXPECT_FALSE(tabs.SetStatus(3, "jiná")) << "kept for a tab not shown";
    EXPECT_EQ(tabs.ActiveStatus(), "Připraven");
    EXPECT_EQ(tabs.Status(3), "jiná");
    // Indices -1, 16 and 100 are refused and read back empty, unlike 3, which has no tab yet still
    // keeps its text.
    for (int index : {-1, 16, 100}) {
        EXPECT_FALSE(tabs.SetStatus(index, "mimo")) << index;
        EXPECT_EQ(tabs.Status(index), "") << index;
    }
    tabs.Select(3);
    EXPECT_EQ(tabs.ActiveStatus(), "jiná");
}

} // namespace
