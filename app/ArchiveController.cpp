#include "app/ArchiveController.h"

#include "addressbook/TNArchiv.h"
#include "addressbook/TNGates.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/TNSetup.h"

namespace archive_control {

namespace {

bool Confirmed(const char* title, const char* question) {
    return platform::ShowMessage({Cz(title).str(), Cz(question).str(),
                                  platform::MessageIcon::Question,
                                  platform::MessageButtons::YesNo}) == platform::MessageAnswer::Yes;
}

// The message's position in the archive's display order, or -1.
int ViewPositionOf(const TNArchiv& archive, int index) {
    const std::vector<int>& view = archive.view();
    for (std::size_t position = 0; position < view.size(); ++position)
        if (view[position] == index)
            return static_cast<int>(position);
    return -1;
}

} // namespace

TNString OperatorName(std::int32_t prefixIndex, std::int32_t gateId) {
    // Converted once: the archive page names the operator on every row.
    static const TNString kNotSet = Cz("Operátor není nastaven");
    static const TNString kPaid = Cz("Placená SMS");
    if (prefixIndex != 0)
        return TNString();
    switch (gateId) {
    case 0:
        return kNotSet;
    case 1:
        return TNString("Vodafone");
    case 2:
        return TNString("O2");
    case 3:
        return TNString("T-Mobile");
    case 4:
        return kPaid;
    case 5:
        return TNString(Application().webHost);
    default:
        return TNString();
    }
}

TNString SingleLine(const TNString& text) {
    std::string line;
    line.reserve(text.view().size());
    AppendSingleLine(line, text.view());
    return TNString(std::move(line));
}

void AppendSingleLine(std::string& line, std::string_view text) {
    // Copied in runs between the line ends: the archive page's search makes one for every row.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        line.append(text.substr(from, i - from));
        if (c == '\r')
            line += ' ';
        from = i + 1;
    }
    line.append(text.substr(from));
}

bool DeleteArchivedMessage(TNContext& context, int index) {
    {
        auto lock = context.archive.lock();
        if (!context.archive.IsIndex(index))
            return false;
    }
    if (!Confirmed("Vymazání zprávy", "Opravdu si přejete vymazat vybranou zprávu z archívu?"))
        return false;
    auto lock = context.archive.lock();
    TNArchiv& archive = context.archive;
    archive.BuildView(archive.sortColumn, archive.ascending);
    // The worker may have added a message while the question was open: the index still names
    // the same message, since additions go behind.
    const int position = ViewPositionOf(archive, index);
    return position >= 0 && archive.DeleteAt(position);
}

bool DeleteWholeArchive(TNContext& context) {
    if (!Confirmed("Vymazání celého archívu",
                   "Opravdu si přejete vymazat všechny zprávy z archívu?\nPOZOR: Vymazané zprávy "
                   "již nebude možné obnovit!"))
        return false;
    auto lock = context.archive.lock();
    context.archive.DeleteAll();
    return true;
}

void ReuseArchivedMessage(TNGlobal& controller, int index) {
    // The archive page's choice that outlived its session (the service signed the user out
    // under it).
    if (!controller.session().active())
        return;
    TNContext& context = controller.context();
    bool valid = false;
    TNZprava message;
    {
        auto lock = context.archive.lock();
        valid = context.archive.IsIndex(index);
        if (valid)
            message = context.archive[index];
    }
    if (valid) {
        if (context.setup.GetBool("DoNoveZpravyPouzitCisloPrijemce")) {
            // The archived number is the one recipient: the imported numbers go.
            controller.LeaveImportMode();
            context.port.SetText(TNOdesilanaZprava::kRecipientBox, message.number.str());
            context.port.SetSelection(TNOdesilanaZprava::kGateBox,
                                      context.gates.PositionOf(message.gateId));
        }
        context.port.SetText(TNOdesilanaZprava::kTextBox, message.text.str());
    }
    controller.RecipientChanged();
    controller.TextChanged();
}

} // namespace archive_control
