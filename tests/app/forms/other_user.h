// SPDX-License-Identifier: MIT
// Another user for the tests that run as root: a child process that becomes "nobody" and does
// what a stranger on the same machine could do (make a folder, listen on or call a socket).
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>

#include <functional>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#define KESTREL_REQUIRE_ROOT()                                                                               \
    do {                                                                                                     \
        if (::getuid() != 0) QSKIP("only root can act as another user");                                     \
    } while (false)

namespace kestrel::test {

constexpr uid_t kNobody = 65534;

// A child process that runs `work` as the user nobody and writes what it reports (one int at a
// time) into a pipe the parent reads. The child of a process with threads makes system calls
// only: whatever it needs is made before the fork.
class OtherUser {
public:
    explicit OtherUser(const std::function<void(int report)> &work) {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
            work(ends[1]);
            ::_exit(0);
        }
        ::close(ends[1]);
        reports_ = ends[0];
    }
    ~OtherUser() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reports_ >= 0) ::close(reports_);
    }
    // The next report, the Qt event loop running meanwhile; -1 after the timeout or at the end.
    int Next(int timeoutMs = 5000) {
        int value = -1;
        const bool ready = WaitFor(
            [&] {
                pollfd check{reports_, POLLIN, 0};
                return ::poll(&check, 1, 0) > 0;
            },
            timeoutMs);
        if (!ready || ::read(reports_, &value, sizeof value) != sizeof value) return -1;
        return value;
    }

private:
    template <typename Done> static bool WaitFor(Done done, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    pid_t pid_ = -1;
    int reports_ = -1;
};

inline void Report(int pipe, int value) {
    if (::write(pipe, &value, sizeof value) != sizeof value) ::_exit(4);
}

inline sockaddr_un AddressOf(const QString &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    return address;
}

// In the child: listens at `address`, reports 0 once it does (-2 when it cannot), then answers
// every caller as a window would and reports how many bytes each one sent.
[[noreturn]] inline void ListenLikeAWindow(const sockaddr_un &address, int report) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0)
        Report(report, -2);
    Report(report, 0);
    for (;;) {
        const int caller = ::accept(listener, nullptr, nullptr);
        char bytes[256];
        int received = 0;
        for (ssize_t got; (got = ::read(caller, bytes, sizeof bytes)) > 0;) {
            if (received == 0) (void)!::write(caller, "A", 1);
            received += int(got);
        }
        ::close(caller);
        Report(report, received);
    }
}

} // namespace kestrel::test
