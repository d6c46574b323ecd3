/*
 * Turns termination signals into a callback on the Qt event loop through a self-pipe. The signal
 * handler writes the signal number as one byte into a non-blocking pipe. A QSocketNotifier watches
 * the read end, and Drain empties it and calls onRequest once. The global writeEnd links the
 * handler to the live object; the destructor restores default handling before clearing it and
 * closing the pipe.
 */
#include "platform/TerminationRequests.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe the handler signals through; -1 while nobody listens.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void OnSignal(int number) {
    // write can change errno, and the code the signal interrupted may be reading it.
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    if (writeEnd >= 0) {
        // A full pipe already holds a request; nothing else can be done in a handler.
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

struct TerminationRequests::Impl {
    std::function<void()> onRequest;
    int pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    bool installed = false;

    void Drain() {
        char bytes[16];
        bool requested = false;
        // Reads until the non-blocking pipe is empty, so several signals arriving together give
        // one call.
        while (::read(pipe[0], bytes, sizeof bytes) > 0)
            requested = true;
        if (requested && onRequest)
            onRequest();
    }
};

TerminationRequests::TerminationRequests(std::function<void()> onRequest)
    : impl_(std::make_unique<Impl>()) {
    impl_->onRequest = std::move(onRequest);
    if (::pipe2(impl_->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->pipe[0], QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated,
                     [impl = impl_.get()] { impl->Drain(); });
    // Set before the handlers are installed, so a signal arriving right after installation already
    // finds the pipe.
    writeEnd = impl_->pipe[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    impl_->installed = true;
    for (const int number : kSignals)
        impl_->installed = ::sigaction(number, &action, nullptr) == 0 && impl_->installed;
}

TerminationRequests::~TerminationRequests() {
    for (const int number : kSignals)
        std::signal(number, SIG_DFL);
    writeEnd = -1;
    impl_->notifier.reset();
    for (const int end : impl_->pipe)
        if (end >= 0)
            ::close(end);
}

bool TerminationRequests::active() const {
    return impl_->installed;
}

} // namespace platform
