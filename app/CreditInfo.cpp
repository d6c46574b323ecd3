/*
 * Works out, for the compose page, how many messages a text needs, whether the credit pays for
 * them, and the amounts shown in crowns.
 */
#include "app/CreditInfo.h"

#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"

#include <algorithm>
#include <cstdio>

std::string Crowns(std::int32_t hundredths) {
    int remainder = 0;
    const int whole = TNCommon::SplitHundreds(hundredths, remainder);
    char text[32];
    std::snprintf(text, sizeof text, "%d,%02d ", whole, remainder);
    return text + Cz("Kč").str();
}

int MessagesNeeded(int textLength, int singleMessageLength, int segmentLength) {
    if (textLength <= singleMessageLength)
        return 1;
    // Keeps a zero or negative segment length from dividing by zero.
    const int segment = std::max(1, segmentLength);
    // Rounds up: 161 characters in 153-character segments gives 1 + 1 = 2 messages.
    return textLength / segment + (textLength % segment != 0 ? 1 : 0);
}

CreditStatus DescribeCredit(const TNGlobalState& g, int textLength) {
    CreditStatus page;
    page.messagesNeeded = MessagesNeeded(textLength, g.singleMessageLength, g.segmentLength);
    // Wide enough for any price the service may name.
    const std::int64_t cost = static_cast<std::int64_t>(page.messagesNeeded) * g.messagePrice;
    // Unlimited messages count as enough whatever the credit.
    page.enough = g.unlimitedMessages != 0 || g.credit >= cost;
    page.status = Cz(page.enough ? "Máte dostatek kreditu" : "Nemáte dostatečný kredit!").str();
    page.totalCredit = Crowns(g.credit);
    page.price = Crowns(g.messagePrice) + Cz(" vč. DPH\n(nejsme plátci DPH)").str();
    return page;
}
