/*
 * Holds the fixed list of SMS gates and maps between gate identifiers and positions in a gate box.
 * RegisterCatalogue fills the list, and OfferSmsManagerGates switches gates 5 and 6 on or off.
 * FillBox then gives each offered gate its box position. GateIdAt, NameAt and PositionOf read
 * those positions, so they reflect only the last FillBox.
 */
#include "addressbook/TNGates.h"

#include "addressbook/TNKontakty.h"
#include "core/TNStringList.h"
#include "core/Win1250.h"

#include <new>

bool TNGates::Add(std::int32_t gateId, const TNString& name, bool offered) {
    try {
        auto gate = std::make_unique<TNGate>();
        gate->gateId = gateId;
        gate->offered = offered;
        gate->name.Assign(name);
        items_.push_back(std::move(gate));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TNGates::RegisterCatalogue() {
    // The lambda puts kSmsManagerBrand in front of each tier label, so both gates share one name
    // stem.
    auto smsManager = [](const char* tier) {
        TNString name(kSmsManagerBrand);
        name.Append(Cz(tier));
        return name;
    };
    Add(kVodafoneFree, Cz("Vodafone zdarma"), false);
    Add(kO2Free, Cz("O2 zdarma"), false);
    Add(kTMobileFree, Cz("T-Mobile zdarma"), false);
    Add(kServiceGate, Cz("Běžná SMS"), true);
    Add(kSmsManagerQuality, smsManager(" [0,75 Kč] Kvalitní"), false);
    Add(kSmsManagerCheap, smsManager(" [0,25 Kč] Levné"), false);
}

void TNGates::OfferSmsManagerGates(bool offered) {
    for (const auto& gate : items_)
        if (SendsToImportedNumbers(gate->gateId))
            gate->offered = offered;
}

void TNGates::FillBox(TNStringList& box) {
    box.Clear();
    box.Add(Cz("Vyberte SMS bránu").view());
    for (const auto& gate : items_) {
        // Each gate is reset first, so a gate no longer offered loses its old position. Example:
        // with only the service gate offered, the box holds the prompt at 0 and that gate at 1,
        // and the others get -1.
        gate->boxIndex = -1;
        if (gate->offered) {
            gate->boxIndex = box.count();
            box.Add(gate->name.view());
        }
    }
}

const TNGate* TNGates::AtPosition(int position) const {
    // Position 0 is the prompt and negative positions match no gate, so both give nothing.
    if (position <= 0)
        return nullptr;
    for (const auto& gate : items_)
        if (gate->offered && gate->boxIndex == position)
            return gate.get();
    return nullptr;
}

std::int32_t TNGates::GateIdAt(int position) const {
    const TNGate* gate = AtPosition(position);
    return gate ? gate->gateId : kNoGate;
}

int TNGates::PositionOf(std::int32_t gateId) const {
    for (const auto& gate : items_)
        if (gate->gateId == gateId)
            return gate->boxIndex;
    return 0;
}

TNString TNGates::NameAt(int position) const {
    const TNGate* gate = AtPosition(position);
    return gate ? gate->name : TNString();
}

std::int32_t TNGates::GateForRecipient(const TNKontakty& contacts, const TNString& number) {
    const int index = contacts.FindByPhone(number);
    // A contact gate of 0 or below counts as none and falls back to the service gate.
    if (index >= 0 && contacts[index].gateId() > 0)
        return contacts[index].gateId();
    return kServiceGate;
}
