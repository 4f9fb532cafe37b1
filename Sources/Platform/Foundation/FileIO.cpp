// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/FileIO.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include "Foundation/Localization.hpp"

namespace fw::FileIO {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* what, int error) {
    throw FileError(std::string(what) + " " + path.string() + ": " + std::strerror(error), error);
}

constexpr std::string_view kTemporaryInfix = ".tmp-";
// mkstemp's "XXXXXX".
constexpr std::size_t kTemporarySuffixLength = 6;

// The name of a temporary file of writeAtomically(): "<target>.tmp-" and six letters or digits. `target`
// empty: of any target.
bool isTemporaryOf(const std::string& name, const std::string& target) {
    constexpr std::size_t tail = kTemporaryInfix.size() + kTemporarySuffixLength;
    if (name.size() <= tail) return false;
    const std::size_t stem = name.size() - tail;
    if (!target.empty() && (stem != target.size() || !name.starts_with(target))) return false;
    if (name.compare(stem, kTemporaryInfix.size(), kTemporaryInfix) != 0) return false;
    for (std::size_t i = stem + kTemporaryInfix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

/// The temporary files of this process's writes under way, by device and inode, which name them however
/// their folder is spelt. Taken while one is made and while a leftover is looked at and removed, so that a
/// removal never meets a write of ours between the two.
struct UnderWay {
    std::mutex mutex;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
};

UnderWay& underWay() {
    // Never destroyed: a save may still finish while the static objects end.
    static auto* writes = new UnderWay;
    return *writes;
}

void forget(std::uint64_t device, std::uint64_t inode) {
    std::lock_guard lock(underWay().mutex);
    underWay().files.erase({device, inode});
}

void removeIfLeftover(const std::filesystem::directory_entry& entry, const std::string& target,
                      std::chrono::seconds minimumAge, std::filesystem::file_time_type now,
                      std::vector<std::filesystem::path>& removed) {
    const std::filesystem::path& file = entry.path();
    if (!isTemporaryOf(file.filename().string(), target)) return;
    std::error_code ignored;
    if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) return;
    const auto written = std::filesystem::last_write_time(file, ignored);
    if (ignored || now - written < minimumAge) return;
    std::lock_guard lock(underWay().mutex);
    struct stat found {};
    if (::lstat(file.c_str(), &found) != 0) return;
    if (underWay().files.contains({found.st_dev, found.st_ino})) return;
    if (std::filesystem::remove(file, ignored)) removed.push_back(file);
}

/// A temporary file beside `path`, flushed and closed with `bytes` in it, and taken as a write of ours under
/// way until it is forgotten: its name, device and inode.
struct Temporary {
    std::string name;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

Temporary writeTemporary(const std::filesystem::path& path, const void* bytes, std::size_t size,
                         unsigned mode) {
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) fail(path.parent_path(), "cannot create folder", ec.value());
    }
    std::string temp = path.string();
    temp += kTemporaryInfix;
    temp.append(kTemporarySuffixLength, 'X');
    int fd = -1;
    struct stat made {};
    {
        std::lock_guard lock(underWay().mutex);
        fd = mkstemp(temp.data());
        if (fd < 0) fail(path, "cannot create a temporary file for", errno);
        if (::fstat(fd, &made) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            fail(path, "cannot create a temporary file for", error);
        }
        underWay().files.insert({made.st_dev, made.st_ino});
    }
    auto abandon = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        forget(made.st_dev, made.st_ino);
        fail(path, what, error);
    };
    if (::fchmod(fd, mode) != 0) abandon("cannot set the mode of");
    const auto* cursor = static_cast<const char*>(bytes);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            abandon("cannot write");
        }
        cursor += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) abandon("cannot flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        forget(made.st_dev, made.st_ino);
        fail(path, "cannot close", error);
    }
    return {std::move(temp), static_cast<std::uint64_t>(made.st_dev),
            static_cast<std::uint64_t>(made.st_ino)};
}

// Never more rights than the file it replaces: one the user narrowed stays narrow.
unsigned narrowed(const std::filesystem::path& path, unsigned mode) {
    if (struct stat replaced{}; ::stat(path.c_str(), &replaced) == 0) mode &= replaced.st_mode & 0777;
    return mode;
}

}  // namespace

AtomicWrite::AtomicWrite(const std::filesystem::path& path, const void* bytes, std::size_t size,
                         unsigned mode)
    : path_(path) {
    Temporary temporary = writeTemporary(path, bytes, size, narrowed(path, mode));
    temporary_ = std::move(temporary.name);
    device_ = temporary.device;
    inode_ = temporary.inode;
}

AtomicWrite::AtomicWrite(const std::filesystem::path& path, std::string_view text, unsigned mode)
    : AtomicWrite(path, text.data(), text.size(), mode) {}

AtomicWrite::~AtomicWrite() {
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    forget(device_, inode_);
}

void AtomicWrite::commit() {
    if (temporary_.empty()) return;
    const std::string temp = std::exchange(temporary_, {});
    const int result = ::rename(temp.c_str(), path_.c_str());
    const int error = errno;
    if (result != 0) ::unlink(temp.c_str());
    forget(device_, inode_);
    if (result != 0) fail(path_, "cannot replace", error);
}

void writeAtomically(const std::filesystem::path& path, const void* bytes, std::size_t size, unsigned mode) {
    AtomicWrite(path, bytes, size, mode).commit();
}

void writeNew(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, unsigned mode) {
    const Temporary temp = writeTemporary(path, bytes.data(), bytes.size(), mode);
    int result = ::renameat2(AT_FDCWD, temp.name.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    // File systems that cannot refuse to replace on a rename refuse to link over a name.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) result = ::link(temp.name.c_str(), path.c_str());
    const int error = errno;
    ::unlink(temp.name.c_str());
    forget(temp.device, temp.inode);
    if (result != 0) fail(path, "cannot create", error);
}

void writeAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, unsigned mode) {
    writeAtomically(path, bytes.data(), bytes.size(), mode);
}

void writeAtomically(const std::filesystem::path& path, std::string_view text, unsigned mode) {
    writeAtomically(path, text.data(), text.size(), mode);
}

std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path, std::size_t maxBytes) {
    // Not through a stream: its buffer throws when the read itself fails (a folder at the path).
    try {
        return readExisting(path, maxBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

std::optional<std::string> readText(const std::filesystem::path& path, std::size_t maxBytes) {
    auto bytes = read(path, maxBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> readExisting(const std::filesystem::path& path, std::size_t maxBytes,
                                                      const std::function<bool()>& cancelled) {
    // Not blocking: opening a pipe would wait for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR: a file stands where a folder of the path should; nothing exists at the path either.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        fail(path, "cannot open", errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        fail(path, "cannot read", error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        if (S_ISDIR(status.st_mode)) fail(path, "cannot read", EISDIR);
        throw FileError("cannot read " + path.string() + ": not a regular file", EINVAL);
    }
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        ::close(fd);
        fail(path, "cannot read", EFBIG);
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        if (cancelled && cancelled()) {
            ::close(fd);
            fail(path, "cannot read", ECANCELED);
        }
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fail(path, "cannot read", error);
        }
        if (got == 0) break;
        // A file that grows while it is read is still held to the bound.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            ::close(fd);
            fail(path, "cannot read", EFBIG);
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return bytes;
}

std::string reason(const FileError& error) {
    switch (error.code()) {
        case 0: return error.what();
        case ENOSPC: return localized("Kein Speicherplatz auf dem Gerät");
        case EDQUOT: return localized("Speicherkontingent überschritten");
        case EROFS: return localized("Das Dateisystem ist schreibgeschützt");
        case EACCES:
        case EPERM: return localized("Keine Berechtigung");
        case EIO: return localized("Ein-/Ausgabefehler");
        case EISDIR: return localized("Ein Ordner steht an Stelle der Datei");
        case ENOENT: return localized("Datei oder Ordner nicht gefunden");
        case ENOTDIR: return localized("Ein Teil des Pfads ist kein Ordner");
        case ELOOP: return localized("Eine Verknüpfung steht im Weg");
        case EMFILE:
        case ENFILE: return localized("Zu viele offene Dateien");
        case EFBIG: return localized("Die Datei ist zu groß");
        default: return localizedFormat("Systemfehler %d (%s)", error.code(), std::strerror(error.code()));
    }
}

std::optional<std::filesystem::path> linkOnTheWay(const std::filesystem::path& folder, const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const fs::path inside = path.lexically_normal().parent_path().lexically_relative(folder.lexically_normal());
    if (inside.empty() || *inside.begin() == "..") return folder;
    fs::path at = folder;
    // lstat, as the log and the single-instance lock look at their places: a link is seen, not followed.
    for (auto part = inside.begin();; ++part) {
        struct stat found {};
        if (::lstat(at.c_str(), &found) != 0) return std::nullopt;
        if (S_ISLNK(found.st_mode)) return at;
        if (part == inside.end()) return std::nullopt;
        if (*part != ".") at /= *part;
    }
}

std::vector<std::filesystem::path> removeLeftoverTemporaries(const std::filesystem::path& path,
                                                             std::chrono::seconds minimumAge) {
    namespace fs = std::filesystem;
    std::vector<fs::path> removed;
    const std::string target = path.filename().string();
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        removeIfLeftover(*it, target, minimumAge, now, removed);
    return removed;
}

std::vector<std::filesystem::path> removeLeftoverTemporariesIn(const std::filesystem::path& folder, bool recursive,
                                                               std::chrono::seconds minimumAge) {
    namespace fs = std::filesystem;
    std::vector<fs::path> removed;
    // What a link leads to is not ours: a leftover's name there may be anyone's file.
    if (struct stat found {}; ::lstat(folder.c_str(), &found) == 0 && S_ISLNK(found.st_mode)) return removed;
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    if (recursive) {
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error))
            removeIfLeftover(*it, {}, minimumAge, now, removed);
    } else {
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error))
            removeIfLeftover(*it, {}, minimumAge, now, removed);
    }
    return removed;
}

}  // namespace fw::FileIO
