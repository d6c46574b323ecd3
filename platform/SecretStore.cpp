#include "platform/SecretStore.h"

#include "platform/DBusConnections.h"
#include "platform/ProtectedData.h"
#include "platform/SharedLibrary.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QStringList>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>

namespace platform {

namespace {

// The keyring form of a value:
//
//   0x01 'K' 'R' '1' ':'  <the entry's name>
//
// The control byte cannot be typed into any field and the protected form's marker differs in its
// second byte, so neither a plain value of earlier versions nor a protected one starts with it.
constexpr std::string_view kMarker{"\x01KR1:", 5};
// The keyring's entries are filed under the program's desktop name.
const QString kService = QStringLiteral("cz.kalvera.dorin");
// How long a caller waits for the keyring; a desktop's keyring answers in milliseconds.
constexpr std::chrono::milliseconds kBound{2500};

// Names a keyring is reached by on the session bus.
const QStringList kKeyringNames = {QStringLiteral("org.freedesktop.secrets"),
                                   QStringLiteral("org.kde.kwalletd5"),
                                   QStringLiteral("org.kde.kwalletd6")};

struct Answer {
    enum Kind {
        Done,    // the keyring did what was asked
        Missing, // it answered that it holds no such entry
        Absent,  // no keyring on this desktop (no bus, nobody owns a keyring's name)
        Refused, // it is there and refused (locked, denied, an error)
        Late     // it did not answer within the bound
    } kind = Absent;
    QByteArray data;
};

using Done = std::function<void(Answer)>;
using Task = std::function<void(QObject& parent, Done done)>;

// The bus call of the probe, bounded like everything the keyring thread does, so that the thread
// can always be stopped.
QStringList BusNames(QDBusConnection& bus, const QString& method) {
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), method),
                 QDBus::Block, static_cast<int>(kBound.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toStringList();
}

// Whether anyone on the session bus owns or can be started as a keyring. Without one the secret
// goes to the file form quietly: that is a headless machine, not a fault.
bool KeyringOnBus() {
    PrivateBusConnection bus(PrivateBusConnection::Session);
    if (!bus.connected())
        return false;
    const QStringList names = BusNames(bus.connection(), QStringLiteral("ListNames")) +
                              BusNames(bus.connection(), QStringLiteral("ListActivatableNames"));
    for (const QString& name : kKeyringNames)
        if (names.contains(name))
            return true;
    return false;
}

// libsecret, through which QtKeychain reaches the Secret Service, keeps its first session with
// the keyring for the whole process: a keyring started anew after it went away (the daemon ended,
// the user logged in again) would never answer that session. Dropping it after a failure lets the
// next question open a fresh one.
void ForgetKeyringSession() {
    static SharedLibrary library("libsecret-1.so.0");
    using Disconnect = void (*)();
    Disconnect disconnect = nullptr;
    if (library.loaded() && library.Bind("secret_service_disconnect", disconnect))
        disconnect();
}

Answer::Kind KindOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return Answer::Done;
    case QKeychain::EntryNotFound:
        return Answer::Missing;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Answer::Absent;
    default:
        return Answer::Refused;
    }
}

// Starts the job under parent (Qt's parent owns it; it deletes itself once finished) and hands its
// outcome to done.
template <typename Job, typename Prepare>
void RunJob(QObject& parent, const QString& key, Done done, Prepare prepare) {
    auto* job = new Job(kService, &parent);
    job->setAutoDelete(true);
    job->setKey(key);
    prepare(*job);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
        Answer answer;
        answer.kind = KindOf(job->error());
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            answer.data = job->textData().toLatin1();
        done(std::move(answer));
    });
    job->start();
}

// Runs the task; after a failure once more on a fresh session, as the keyring may have been
// started anew since the last question.
void RunOnFreshSession(QObject& context, const Task& task, const Done& finish, bool retried) {
    task(context, [&context, task, finish, retried](Answer answer) {
        if (answer.kind != Answer::Done && answer.kind != Answer::Missing) {
            ForgetKeyringSession();
            if (!retried) {
                RunOnFreshSession(context, task, finish, true);
                return;
            }
        }
        finish(std::move(answer));
    });
}

// The thread the keyring is asked on, with its event loop for the replies. Started at the first
// question while a Qt application exists, stopped when that application ends.
class KeyringThread {
public:
    ~KeyringThread() { Stop(); }

    // The outcome of the task, or Late when it gives none within the bound.
    Answer Ask(Task task) {
        QObject* context = Context();
        if (context == nullptr)
            return {};
        auto promise = std::make_shared<std::promise<Answer>>();
        std::future<Answer> future = promise->get_future();
        ++inFlight_;
        const Done finish = [this, promise](Answer answer) {
            promise->set_value(std::move(answer));
            --inFlight_;
        };
        QMetaObject::invokeMethod(
            context,
            [context, task = std::move(task), finish] {
                if (!KeyringOnBus()) {
                    ForgetKeyringSession();
                    finish({});
                    return;
                }
                RunOnFreshSession(*context, task, finish, false);
            },
            Qt::QueuedConnection);
        if (future.wait_for(kBound) != std::future_status::ready)
            return {Answer::Late, {}};
        return future.get();
    }

    void Stop() {
        std::unique_ptr<QThread> thread;
        {
            std::lock_guard lock(mutex_);
            thread = std::move(thread_);
            context_ = nullptr;
        }
        if (!thread)
            return;
        // A question the caller gave up on may still get its answer, which frees what the
        // keyring library holds for it; a keyring that still does not answer is left behind.
        for (int wait = 0; inFlight_.load() > 0 && wait < kBound / kPoll; ++wait)
            std::this_thread::sleep_for(kPoll);
        // Every call on the thread is bounded, so it leaves its loop soon; the pending jobs go
        // with the context object.
        thread->quit();
        thread->wait();
    }

    static KeyringThread& Instance() {
        static KeyringThread instance;
        return instance;
    }

private:
    QObject* Context() {
        std::lock_guard lock(mutex_);
        if (thread_ || QCoreApplication::instance() == nullptr)
            return context_;
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("keyring"));
        context_ = new QObject; // deleted on its thread when the thread ends
        context_->moveToThread(thread_.get());
        QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
        thread_->start();
        qAddPostRoutine([] { Instance().Stop(); });
        return context_;
    }

    static constexpr std::chrono::milliseconds kPoll{10};

    std::mutex mutex_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr;
    // Questions asked and not yet answered.
    std::atomic<int> inFlight_{0};
};

struct State {
    std::mutex mutex;
    // Entries this run read or wrote: a secret emptied later removes its entry.
    std::set<std::string> known;
    std::function<void()> listener;
    std::atomic<bool> allowed{true};
    std::atomic<bool> late{false};
    std::atomic<bool> told{false};
};

State& Shared() {
    static State state;
    return state;
}

// Asks the keyring unless it failed to answer in time earlier in this run.
Answer Ask(Task task) {
    State& state = Shared();
    if (state.late.load())
        return {Answer::Late, {}};
    Answer answer = KeyringThread::Instance().Ask(std::move(task));
    if (answer.kind == Answer::Late)
        state.late = true;
    return answer;
}

// A keyring that is there but failed us: the listener hears of it once.
void TellFallback(Answer::Kind kind) {
    State& state = Shared();
    if (kind != Answer::Refused && kind != Answer::Late)
        return;
    if (state.told.exchange(true))
        return;
    std::function<void()> listener;
    {
        std::lock_guard lock(state.mutex);
        listener = state.listener;
    }
    if (listener)
        listener();
}

bool Known(const std::string& name) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    return state.known.count(name) != 0;
}

void SetKnown(const std::string& name, bool known) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    if (known)
        state.known.insert(name);
    else
        state.known.erase(name);
}

QString KeyOf(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The secrets are Windows-1250 bytes; Latin-1 carries every byte to the keyring and back.
QString TextOf(std::string_view secret) {
    return QString::fromLatin1(secret.data(), static_cast<qsizetype>(secret.size()));
}

Answer WriteToKeyring(const std::string& name, std::string_view plain) {
    const QString text = TextOf(plain);
    return Ask([key = KeyOf(name), text](QObject& parent, Done done) {
        RunJob<QKeychain::WritePasswordJob>(parent, key, std::move(done),
                                            [&text](auto& job) { job.setTextData(text); });
    });
}

void RemoveFromKeyring(const std::string& name) {
    Ask([key = KeyOf(name)](QObject& parent, Done done) {
        RunJob<QKeychain::DeletePasswordJob>(parent, key, std::move(done), [](auto&) {});
    });
}

} // namespace

void SetKeyringAllowed(bool allowed) {
    Shared().allowed = allowed;
}

bool IsKeyringForm(std::string_view stored) {
    return stored.substr(0, kMarker.size()) == kMarker;
}

bool StoreSecret(std::string_view name, std::string_view plain, std::string& stored) {
    stored.clear();
    const std::string entry(name);
    if (plain.empty()) {
        if (Known(entry) && Shared().allowed.load())
            RemoveFromKeyring(entry);
        SetKnown(entry, false);
        return true;
    }
    if (Shared().allowed.load()) {
        const Answer::Kind kind = WriteToKeyring(entry, plain).kind;
        if (kind == Answer::Done) {
            SetKnown(entry, true);
            stored.assign(kMarker);
            stored += entry;
            return true;
        }
        TellFallback(kind);
    }
    return Protect(plain, stored);
}

SecretRead ReadSecret(std::string_view stored, std::string& plain) {
    plain.clear();
    if (!IsKeyringForm(stored))
        return Unprotect(stored, plain) ? SecretRead::Read : SecretRead::Unreadable;
    const std::string entry(stored.substr(kMarker.size()));
    const Answer answer = Ask([key = KeyOf(entry)](QObject& parent, Done done) {
        RunJob<QKeychain::ReadPasswordJob>(parent, key, std::move(done), [](auto&) {});
    });
    switch (answer.kind) {
    case Answer::Done:
        plain.assign(answer.data.constData(), static_cast<std::size_t>(answer.data.size()));
        SetKnown(entry, true);
        return SecretRead::Read;
    case Answer::Missing:
        return SecretRead::Unreadable;
    default:
        TellFallback(answer.kind);
        return SecretRead::KeyringAway;
    }
}

void SetKeyringFallbackListener(std::function<void()> listener) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.listener = std::move(listener);
}

} // namespace platform
