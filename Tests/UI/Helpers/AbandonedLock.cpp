// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// An instance that ends without letting go of its lock: takes the lock file named as its argument and
// exits at once, leaving the file behind. Exits 1 when it could not take the lock.
#include <QLockFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LOCKFILE\n", argv[0]);
        return 2;
    }
    QLockFile lock(QString::fromLocal8Bit(argv[1]));
    if (!lock.tryLock(0)) {
        std::fprintf(stderr, "could not take %s (error %d)\n", argv[1], static_cast<int>(lock.error()));
        return 1;
    }
    std::_Exit(0);  // no destructor: the lock stays on disk as a crash would leave it
}
