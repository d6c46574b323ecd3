#pragma once

#include <cstdint>
#include <string>

struct TNGlobalState;

// "123,45 Kč" (Windows-1250) of an amount in hundredths of a crown.
std::string Crowns(std::int32_t hundredths);

// The messages a text of that many characters takes: one up to the single-message length, else
// one for every started segment.
int MessagesNeeded(int textLength, int singleMessageLength, int segmentLength);

// What the credit page tells the user about a text of that length (texts in Windows-1250).
struct CreditStatus {
    int messagesNeeded = 1;
    // The account sends without credit, or its credit pays for every message of the text.
    bool enough = false;
    std::string status;      // "Máte dostatek kreditu" or "Nemáte dostatečný kredit!"
    std::string totalCredit; // the credit as "%d,%02d Kč"
    std::string price;       // the price of one message, VAT note included
};
CreditStatus DescribeCredit(const TNGlobalState& g, int textLength);
