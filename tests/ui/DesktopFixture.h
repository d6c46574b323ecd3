#pragma once

// The whole desktop program against a real kalvera-service, for the GUI tests that drive it.
#include "app/TNApplication.h"
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "platform/SingleInstance.h"
#include "tests/sending/SendingTestSupport.h"
#include "tests/support/DemoServiceTest.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/Desktop.h"
#include "ui/MessageBoxes.h"
#include "ui/StatusBarView.h"
#include "ui/Widgets.h"
#include "ui/unidlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

inline constexpr int kServiceTimeoutMs = 20000;

class DesktopTest : public DemoServiceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(ServiceReady());
        MessageBoxes::ResetTestHooks();
        MessageBoxes::Install();
        MessageBoxes::SetAnswerUnscripted(true);
    }
    void TearDown() override {
        desktop.reset();
        MessageBoxes::Uninstall();
        MessageBoxes::ResetTestHooks();
        Application().autorun = false;
        Application().Fill(Deployment{});
    }

    // The program as installed next to this service, with its data in a folder of its own (one per
    // installation name). Sounds go to `audio` when given.
    void Open(const ServiceFixture& target, const std::string& installation = "home",
              TNAudioOutput* audio = nullptr) {
        Deployment deployment;
        deployment.serviceSecureBase = target.httpsUrl();
        deployment.servicePlainBase = target.httpUrl();
        deployment.webHost = "127.0.0.1";
        deployment.caFile = target.caCertificate().string();
        Application().Fill(deployment);
        Application().autorun = startHidden;
        net::Configure({deployment.caFile, false});
        TNFolderRoots roots = InstallationRoots(folder.path() / installation);
        roots.mountRoot = mountRoot;
        if (prepareProgramFolder)
            prepareProgramFolder(roots.programFolder);
        desktop = std::make_unique<Desktop>(roots, audio);
        desktop->Start();
        ASSERT_TRUE(WaitFor([&] { return window().isVisible(); }));
        // The working pages follow the sign-in page's first paint (MainWindowStartTest); here they
        // are built at once, so that the window's events come in the order the tests script.
        window().BuildWorkingPages();
    }

    TfrmMainDorin& window() { return desktop->window(); }

    void TypeLogin(const std::string& email, const std::string& password) {
        QLineEdit* edit = window().edit9Login->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(email));
        window().edit9Pass->clear();
        QTest::keyClicks(window().edit9Pass, QString::fromStdString(password));
    }

    void SignIn(const std::string& email, const std::string& password) {
        TypeLogin(email, password);
        ASSERT_TRUE(window().btn9Login->isEnabled());
        QTest::mouseClick(window().btn9Login, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Message"); },
                            kServiceTimeoutMs));
    }

    // "Odhlásit / Přihlásit uživatele...": the sign-in page comes back once the session's work
    // in flight is over.
    void SignOut() {
        window().mnuLogin->trigger();
        ASSERT_TRUE(WaitFor([&] { return window().ActivePage() == QLatin1String("Login"); },
                            kServiceTimeoutMs));
    }

    // The user's runtime folder, where the single-instance lock lives.
    std::filesystem::path RuntimeFolder() {
        const std::filesystem::path runtime = folder.path() / "run";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        return runtime;
    }

    // Starts the real program offscreen with this test's home and runtime folders.
    void StartProgram(QProcess& program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder.path().string()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           QString::fromStdString(RuntimeFolder().string()));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(DORIN_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted());
    }

    // Waits for the program's end: a normal exit with code 0.
    static void ExpectCleanEnd(QProcess& program) {
        ASSERT_TRUE(WaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }

    // Every dialog that opens is recorded and closed at once.
    void RecordDialogs() {
        QObject::connect(&window(), &TfrmMainDorin::dialogOpened, &window(),
                         [this](TfrmUnidlgDorin* dialog) {
                             dialogs.push_back(dialog->pageName + QLatin1Char(' ') +
                                               QString::number(dialog->item));
                             QTimer::singleShot(0, dialog, &QDialog::reject);
                         });
    }

    // The full name of the contact at that index, as the sidebar shows it.
    QString ContactName(int index) {
        TNKontakty& contacts = desktop->objects().contacts;
        auto lock = contacts.lock();
        return contacts.IsIndex(index)
                   ? QString::fromStdString(ToUtf8(contacts[index].fullName.view()))
                   : QString();
    }

    // The window takes the activation as a desktop would hand it over.
    void MakeActive() {
        // Offscreen, a window that is hidden and shown again (the working shape changes its
        // flags) stays the focus window without being told it was left, so its new showing does
        // not activate it again. A desktop's window manager does: the activation goes elsewhere
        // for a moment and comes back.
        std::unique_ptr<QWidget> elsewhere;
        if (QApplication::activeWindow() != &window() &&
            QGuiApplication::focusWindow() == window().windowHandle()) {
            elsewhere = std::make_unique<QWidget>();
            elsewhere->show();
            elsewhere->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(elsewhere.get()));
        }
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        ASSERT_EQ(QApplication::activeWindow(), &window());
    }

    QString StatusText(int panel) { return window().statusView->panel(panel)->Text(); }

    // The message boxes answered so far with that title.
    std::vector<platform::MessageRequest> BoxesTitled(const std::string& utf8Title) {
        std::vector<platform::MessageRequest> found;
        for (const platform::MessageRequest& box : MessageBoxes::TakeAnswered())
            if (box.title == ToWin1250(utf8Title))
                found.push_back(box);
        return found;
    }

    // Runs `open`, which opens a dialog page, and `body` on that dialog once it shows; a dialog
    // the body leaves open is closed without saving. False when no dialog showed.
    bool InDialog(const std::function<void()>& open,
                  const std::function<void(TfrmUnidlgDorin&)>& body) {
        bool ran = false;
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(&window(), &TfrmMainDorin::dialogOpened, &window(),
                                       [&ran, &body, connection](TfrmUnidlgDorin* dialog) {
                                           QObject::disconnect(*connection);
                                           QTimer::singleShot(0, dialog, [&ran, &body, dialog] {
                                               ran = true;
                                               body(*dialog);
                                               if (dialog->isVisible())
                                                   dialog->btnZavrit->click();
                                           });
                                       });
        open();
        QObject::disconnect(*connection);
        return ran;
    }

    // How many dialogs `trigger` opens (each closed at once).
    int DialogsOpenedBy(const std::function<void()>& trigger) {
        int opened = 0;
        const QMetaObject::Connection connection = QObject::connect(
            &window(), &TfrmMainDorin::dialogOpened, &window(), [&opened](TfrmUnidlgDorin* d) {
                ++opened;
                QTimer::singleShot(0, d, &QDialog::reject);
            });
        trigger();
        QObject::disconnect(connection);
        return opened;
    }

    // A service of the test's own, its demo account signed in with its three contacts in the
    // sidebar: for tests that change the account's contacts.
    void SignInToOwnDemo(ServiceFixture& own) {
        ASSERT_TRUE(own.ok()) << own.error();
        const std::optional<DemoCredentials> account = own.SeedDemo();
        ASSERT_TRUE(account.has_value());
        ownDemo = *account;
        Open(own);
        SignIn(ownDemo.email, ownDemo.password);
        ASSERT_TRUE(
            WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    }

    // The service's API address the program uses. The worker reads it only in an exchange or an
    // account check, which a test lets end before it changes the address.
    std::string& ServiceApi() { return desktop->controller().context().service.apiUrlSecure; }
    void WaitForIdleWorker() {
        ASSERT_TRUE(WaitFor(
            [&] { return !desktop->state().emailCheckPending && !desktop->state().syncRequested; },
            kServiceTimeoutMs));
    }

    // A sign-in while the service cannot be reached: the login is to be tried again in 20 s.
    void SignInWithoutService(const std::string& email, const std::string& password) {
        const std::string reachable = ServiceApi();
        ServiceApi() = HeldReplyServer({}).Url("/api/"); // nothing listens there any more
        TypeLogin(email, password);
        QTest::mouseClick(window().btn9Login, Qt::LeftButton);
        // The exchange runs on its own thread; its outcome starts the retry.
        ASSERT_TRUE(
            WaitFor([&] { return window().timerAutoLogin->isActive(); }, kServiceTimeoutMs));
        EXPECT_EQ(window().timerAutoLogin->interval(), 20000);
        WaitForIdleWorker();
        ServiceApi() = reachable;
    }
    // The retry's tick, without waiting the 20 seconds.
    void RetryTick() { ASSERT_TRUE(QMetaObject::invokeMethod(window().timerAutoLogin, "timeout")); }

    void Compose(const QString& number, const QString& text) {
        QLineEdit* recipient = window().combo0Prijemce->lineEdit();
        recipient->clear();
        QTest::keyClicks(recipient, number);
        window().memo00Text->clear();
        window().memo00Text->setFocus();
        QTest::keyClicks(window().memo00Text, text);
    }

    int ArchivedCount() {
        TNArchiv& archive = desktop->objects().archive;
        const auto lock = archive.lock();
        return archive.count();
    }

    // Changes the program folder of the next Open before the program starts.
    std::function<void(const std::filesystem::path&)> prepareProgramFolder;
    // Open() starts the program as the session's autostart does ("-autorun").
    bool startHidden = false;
    TempFolder folder;
    std::unique_ptr<Desktop> desktop;
    QStringList dialogs;
    DemoCredentials ownDemo;

    // While it lives, the desktop's "open" (xdg-open) writes each address it is given as a line
    // of a file instead of starting a browser.
    class OpenedAddresses {
    public:
        explicit OpenedAddresses(const std::filesystem::path& folder)
            : file_(folder / "opened.txt"), savedPath_(qgetenv("PATH")) {
            const std::filesystem::path bin = folder / "bin";
            std::filesystem::create_directories(bin);
            std::ofstream(bin / "xdg-open")
                << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << file_.string() << "'\n";
            std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
            qputenv("PATH", QByteArray(bin.c_str()) + ':' + savedPath_);
        }
        ~OpenedAddresses() { qputenv("PATH", savedPath_); }
        OpenedAddresses(const OpenedAddresses&) = delete;
        OpenedAddresses& operator=(const OpenedAddresses&) = delete;

        // Waits until `count` addresses were opened; all of them, in order.
        std::vector<std::string> Wait(std::size_t count) const {
            std::vector<std::string> lines;
            WaitFor([&] {
                lines.clear();
                std::istringstream in(TempFolder::ReadFile(file_));
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
                return lines.size() >= count;
            });
            return lines;
        }

    private:
        std::filesystem::path file_;
        QByteArray savedPath_;
    };
    void RecordOpenedAddresses() {
        openedAddresses = std::make_unique<OpenedAddresses>(folder.path());
    }
    std::vector<std::string> Opened(std::size_t count) { return openedAddresses->Wait(count); }
    std::unique_ptr<OpenedAddresses> openedAddresses;
    // The disk the next Open's program lies on; empty: the real mount point of its folder.
    std::filesystem::path mountRoot;
};
