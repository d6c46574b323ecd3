#pragma once

#include "core/TNString.h"

#include <cstdint>
#include <memory>
#include <vector>

class TNKontakty;
class TNStringList;

// One SMS gate of the catalogue.
class TNGate {
public:
    std::int32_t gateId = 0;
    // Position in the gate boxes after the last FillBox; -1 when the gate is not offered.
    std::int32_t boxIndex = -1;
    bool offered = false;
    TNString name;
};

// The fixed catalogue of SMS gates and the mapping between gate identifiers and the positions of
// the gate boxes, which list only the offered gates after the prompt at position 0.
class TNGates {
public:
    static constexpr std::int32_t kNoGate = 0;
    static constexpr std::int32_t kVodafoneFree = 1;
    static constexpr std::int32_t kO2Free = 2;
    static constexpr std::int32_t kTMobileFree = 3;
    static constexpr std::int32_t kServiceGate = 4; // paid SMS through the Kalvera service
    static constexpr std::int32_t kSmsManagerQuality = 5;
    static constexpr std::int32_t kSmsManagerCheap = 6;
    // The SMSmanager service as the gate names show it.
    static constexpr const char* kSmsManagerBrand = "SMSmanager.cz";

    int count() const { return static_cast<int>(items_.size()); }
    const TNGate& operator[](int i) const { return *items_[static_cast<std::size_t>(i)]; }

    // Appends a gate, not yet placed in a box. False when memory is short.
    bool Add(std::int32_t gateId, const TNString& name, bool offered);
    // Registers the program's gates (1-6; only the service's gate is offered).
    void RegisterCatalogue();
    // The SMSmanager gates, the only ones that send to a list of imported numbers, are offered
    // while such a list is loaded. The boxes take the change when they are filled next.
    void OfferSmsManagerGates(bool offered);
    static bool SendsToImportedNumbers(std::int32_t gateId) {
        return gateId == kSmsManagerQuality || gateId == kSmsManagerCheap;
    }

    // The entries of a gate box: the prompt "Vyberte SMS bránu", then every offered gate in
    // catalogue order. Places the offered gates at positions 1, 2, ... and the others at -1.
    void FillBox(TNStringList& box);
    // The gate at that box position, or 0 (also for the prompt).
    std::int32_t GateIdAt(int position) const;
    // The box position of that gate: -1 when it is not offered, 0 when no gate has the identifier.
    int PositionOf(std::int32_t gateId) const;
    // The name at that box position, or an empty text.
    TNString NameAt(int position) const;

    // The gate for a recipient number: the gate of the contact with exactly that number when it
    // has one, otherwise the service's gate. The number's digits themselves choose nothing.
    static std::int32_t GateForRecipient(const TNKontakty& contacts, const TNString& number);

private:
    const TNGate* AtPosition(int position) const;

    std::vector<std::unique_ptr<TNGate>> items_;
};
