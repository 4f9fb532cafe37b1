// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// A start of the program reduced to its single-instance guard, over the data folder its environment
// names (FERROWAVE_HOME). As the one instance it prints "held <pid>" and then "shown" for every show
// request, until it is killed; as a later start it hands over to the running one and ends with status 0.
#include <QCoreApplication>
#include <cstdio>

#include "UI/Shell/SingleInstance.hpp"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fw::SingleInstance guard;
    guard.terminateIfAlreadyRunning();
    QObject::connect(&guard, &fw::SingleInstance::showRequested, [] {
        std::puts("shown");
        std::fflush(stdout);
    });
    std::printf("held %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
