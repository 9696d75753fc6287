// Start-up to the window shown, with no reader, on a machine with no serial ports: the time
// from starting the program to the first paint of the main window, on Qt's offscreen
// platform. The program starts itself as a child and takes the time from just before the
// child is started, so loading the program and its libraries counts too.
//
// A machine without serial ports is made by giving the search a port list whose one device
// does not exist; the rescans of the serial devices that the search makes on such a machine
// are timed on their own and added. The same start-up with the serial devices this machine
// has is shown for comparison (a silent port costs the search five probes).
//
//   tessel_startup [--runs N (default 5)]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "card/vexa_lib.h"
#include "personalisation/installation.h"
#include "reader/platform_port.h"
#include "reader/posix_port_list.h"
#include "window/Unit1.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Notes the moment of the window's first paint.
class FirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && at == 0) at = NowNs();
        return QObject::eventFilter(watched, event);
    }
    long long at = 0;
};

// What the program does up to the first paint; prints the moments it passed, in ns.
int Child(int argc, char** argv, bool noPorts) {
    const long long entered = NowNs();
    if (noPorts) tessel::UsePortList({"/nonexistent/tessel-serial-port"});
    QApplication app(argc, argv);
    const long long toolkit = NowNs();
    const tessel::Installation settings = tessel::DefaultInstallation();
    tessel::TForm1 form(tessel::VexaLib, settings);
    const long long constructed = NowNs();
    FirstPaint paint;
    form.installEventFilter(&paint);
    form.show();
    const long long giveUp = NowNs() + 5'000'000'000LL;
    while (paint.at == 0 && NowNs() < giveUp)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const QLabel* panel0 = form.findChild<QLabel*>(QStringLiteral("StatusBar1Panel0"));
    std::printf("%lld %lld %lld %lld %s\n", entered, toolkit, constructed, paint.at,
                panel0 != nullptr ? panel0->text().toUtf8().constData() : "?");
    return paint.at != 0 ? 0 : 1;
}

struct Run {
    double TotalMs, LoadMs, ToolkitMs, WindowMs, ShowMs;
};

// Starts this program as the child `runs` times; the median run, and the last status text.
bool Measure(const char* self, const char* mode, int runs, Run& median, std::string& status) {
    std::vector<Run> results;
    for (int r = 0; r < runs; ++r) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* args[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
        pid_t pid = 0;
        const long long started = NowNs();
        const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) return false;
        std::string text;
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int exit = 0;
        waitpid(pid, &exit, 0);
        long long entered = 0, toolkit = 0, constructed = 0, painted = 0;
        char panel[128] = {};
        if (!WIFEXITED(exit) || WEXITSTATUS(exit) != 0 ||
            std::sscanf(text.c_str(), "%lld %lld %lld %lld %127[^\n]", &entered, &toolkit,
                        &constructed, &painted, panel) < 4) {
            std::fprintf(stderr, "tessel_startup: the window did not come up: %s\n", text.c_str());
            return false;
        }
        status = panel;
        results.push_back({(painted - started) / 1e6, (entered - started) / 1e6,
                           (toolkit - entered) / 1e6, (constructed - toolkit) / 1e6,
                           (painted - constructed) / 1e6});
    }
    std::sort(results.begin(), results.end(),
              [](const Run& a, const Run& b) { return a.TotalMs < b.TotalMs; });
    median = results[results.size() / 2];
    return true;
}

void Print(const Run& m) {
    std::printf(
        "  %.1f ms in all: program load %.1f, toolkit %.1f, window and reader search %.1f, show to "
        "first "
        "paint %.1f\n",
        m.TotalMs, m.LoadMs, m.ToolkitMs, m.WindowMs, m.ShowMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child-no-ports") == 0) return Child(argc, argv, true);
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return Child(argc, argv, false);

    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // On a machine without serial ports the search looks at the devices afresh before each of
    // its 255 ports.
    constexpr int kScans = 255;
    const auto scanStart = Clock::now();
    size_t devices = 0;
    for (int i = 0; i < kScans; ++i) devices = tessel::ScanSerialDevices().size();
    const double scansMs =
        std::chrono::duration<double, std::milli>(Clock::now() - scanStart).count();

    Run none{}, present{};
    std::string noneStatus, presentStatus;
    if (!Measure(argv[0], "--child-no-ports", runs, none, noneStatus)) return 1;
    if (!Measure(argv[0], "--child", runs, present, presentStatus)) return 1;

    const double total = none.TotalMs + scansMs;
    std::printf("Start-up to the window's first paint with no reader, median of %d runs\n", runs);
    std::printf(
        "No serial ports (status \"%s\"): %.1f ms with %d rescans of the serial devices (%.1f ms) "
        "(goal < 1000 ms: %s)\n",
        runs > 0 ? noneStatus.c_str() : "", total, kScans, scansMs,
        total < 1000 ? "met" : "NOT met");
    Print(none);
    std::printf("This machine's %zu serial device(s), none a reader (status \"%s\"): %.1f ms\n",
                devices, presentStatus.c_str(), present.TotalMs);
    Print(present);
    return 0;
}
