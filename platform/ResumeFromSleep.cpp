#include "platform/ResumeFromSleep.h"

#include "platform/DBusConnections.h"

#include <QDBusConnection>
#include <QObject>

namespace platform {
namespace {

// Only the signal logind's own connection sends counts: anyone on the bus may send one that looks
// like it.
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");

class SleepSignalReceiver : public QObject {
    Q_OBJECT
public:
    explicit SleepSignalReceiver(std::function<void()> onResume) : onResume_(std::move(onResume)) {}

public slots:
    // Sent with true as the computer goes to sleep and with false once it is back.
    void PrepareForSleep(bool goingToSleep) {
        if (!goingToSleep && onResume_)
            onResume_();
    }

private:
    std::function<void()> onResume_;
};

} // namespace

struct ResumeFromSleep::Impl {
    SleepSignalReceiver receiver;
    PrivateBusConnection bus{PrivateBusConnection::System};
    bool listening = false;

    explicit Impl(std::function<void()> onResume) : receiver(std::move(onResume)) {
        listening = bus.connected() &&
                    bus.connection().connect(kLogindService, kLogindPath, kLogindInterface,
                                             QStringLiteral("PrepareForSleep"), &receiver,
                                             SLOT(PrepareForSleep(bool)));
    }
};

ResumeFromSleep::ResumeFromSleep(std::function<void()> onResume)
    : impl_(std::make_unique<Impl>(std::move(onResume))) {}

ResumeFromSleep::~ResumeFromSleep() = default;

bool ResumeFromSleep::listening() const {
    return impl_->listening;
}

} // namespace platform

#include "ResumeFromSleep.moc"
