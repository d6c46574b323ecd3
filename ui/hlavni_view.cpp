// Where the main window's panels stand: the quick panel, the contacts sidebar, the window width.
#include "ui/hlavni.h"

#include "app/SettingsToggles.h"
#include "ui/Widgets.h"

#include <QSplitter>
#include <QVBoxLayout>

void TfrmMainDorin::PlaceQuickPanel(int position) {
    AssertWindowThread(*this);
    quickPanelPosition_ = position;
    BuildWorkingPages();
    auto* column = static_cast<QVBoxLayout*>(centralWidget()->layout());
    column->removeWidget(pFast);
    // At the bottom the panel sits between the desk and the status bar.
    const int desk = column->indexOf(pDesk);
    column->insertWidget(position == SettingsToggles::kQuickPanelBottom ? desk + 1 : desk, pFast);
    ShowQuickPanel();
    OrderFocusChain();
}

// Before the working pages exist there is no quick panel to hide.
void TfrmMainDorin::HideQuickPanel() {
    if (pFast != nullptr)
        pFast->hide();
}

// The quick panel belongs to the working window; the sign-in page never shows it.
void TfrmMainDorin::ShowQuickPanel() {
    pFast->setVisible(quickPanelPosition_ != SettingsToggles::kQuickPanelHidden &&
                      ActivePage() != QLatin1String("Login"));
}

void TfrmMainDorin::PlaceSidebar(int position, int width) {
    AssertWindowThread(*this);
    BuildWorkingPages();
    if (position == SettingsToggles::kSidebarHidden) {
        pSidebar->hide(); // the splitter's handle goes with it
        return;
    }
    splitSidebar->insertWidget(position == SettingsToggles::kSidebarLeft ? 0 : 1, pSidebar);
    pSidebar->show();
    SetSidebarWidth(width);
}

int TfrmMainDorin::SidebarWidth() const {
    if (!workingPagesBuilt_)
        return 0;
    return splitSidebar->sizes().value(splitSidebar->indexOf(pSidebar));
}

void TfrmMainDorin::SetSidebarWidth(int width) {
    AssertWindowThread(*this);
    BuildWorkingPages();
    const int sidebarIndex = splitSidebar->indexOf(pSidebar);
    QList<int> sizes = splitSidebar->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int sidebar = qMax(width, pSidebar->minimumWidth());
    sizes = {0, 0};
    sizes[sidebarIndex] = sidebar;
    sizes[1 - sidebarIndex] = qMax(0, total - sidebar);
    splitSidebar->setSizes(sizes);
}

// The width includes the window's frame.
void TfrmMainDorin::SetWindowWidth(int width) {
    AssertWindowThread(*this);
    if (isMaximized())
        showNormal();
    const int frame = frameGeometry().width() - geometry().width();
    resize(width - frame, height());
}
