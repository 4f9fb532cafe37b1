// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <QApplication>
#include <QGuiApplication>
#include <QThreadPool>

#include "App/Shell/AppLanguage.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DescriptorLimit.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/ClockAnimationDriver.hpp"
#include "UI/Foundation/MainQueuePump.hpp"
#include "UI/Foundation/MainQueueStallProbe.hpp"
#include "UI/Program/AudioBackendStart.hpp"
#include "UI/Program/MainQueueHoldHook.hpp"
#include "UI/Shell/FerrowaveApp.hpp"
#include "UI/Shell/QtTranslations.hpp"
#include "UI/Shell/TerminationSignals.hpp"

namespace {

// A start spends its first few hundred milliseconds starting the shared libraries, before main: caught
// from before their start-up code, a signal then too ends the program through its ordinary, saving
// termination. The handler and its socket pair need nothing but the C library's system calls.
void catchSignalsFirst(int, char**, char**) { fw::TerminationSignals::catchEarly(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*catchSignalsFirstEntry)(int, char**, char**) = catchSignalsFirst;

}  // namespace

int main(int argc, char** argv) {
    // The signals are caught already (else now); from here a thread of its own acts on them, so that one
    // ends the program within a bound however busy the main queue or the start is.
    fw::TerminationSignals::watch();
    // Clients of the loopback servers and the program's own files share the descriptors: the
    // desktop's usual soft limit of 1024 is raised to the hard one before anything is opened (the
    // programs it starts get 1024 back).
    fw::DescriptorLimit::raise();
    // The log also goes to a file in the data folder, which outlives a crash for the next bug report;
    // closed last, so what the program logs while it ends is in it too.
    struct LogFile {
        LogFile() {
            fw::LogBackend::openFile(fw::Paths::logFile(),
                                     [](const std::string& why) { fw::FWLog::warn(fw::FWLog::Category::app, why); });
        }
        ~LogFile() { fw::LogBackend::closeFile(); }
    } logFile;
    // Which copy of the resources this run uses tells an installed program from a build's.
    fw::FWLog::info(fw::FWLog::Category::app, "Ressourcen: " + fw::Paths::resources().string());
    fw::MainQueueStallProbe::Application qtApp(argc, argv);
    // Qt's raster engine hands a large fill or image drawing to the global thread pool in slices and waits
    // for them; waking a thread for each slice costs more than the slice. One pool thread takes them in
    // turn (nothing else of ours uses the pool), and it stays once started instead of ending after 30 s.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QApplication::setApplicationName(QStringLiteral("Ferrowave"));
    QApplication::setDesktopFileName(QStringLiteral("design.kelvane.Ferrowave"));
    // The program lives on in the tray when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before any text is made: the language chosen in the settings, else the system's.
    fw::QtTranslations::install(fw::AppLanguage::applyAtLaunch());

    fw::MainQueuePump mainQueue(fw::DispatchQueue::main());
    const auto stallProbe = fw::MainQueueStallProbe::fromEnvironment(qtApp);
    fw::MainQueueHoldHook::installFromEnvironment();
    fw::ClockAnimationDriver animations;

    fw::FerrowaveApp::Options options;
    options.launch.optionKeyHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    for (int i = 1; i < argc; ++i) options.launch.arguments.emplace_back(argv[i]);
    fw::FerrowaveApp app(std::move(options));

    fw::startAudioBackend();
    fw::TerminationSignals signals([&app] { app.terminate(); });
    app.start();
    const int status = QApplication::exec();
    // Settings changed in the last half second, while the main queue can still take the outcome.
    fw::UserDefaults::standard().flush();
    return status;
}
