// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

/// A file operation that failed; `what()` names the path and the system's reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    FileError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}

    /// The system's error number (errno), 0 when there is none.
    int code() const noexcept { return code_; }

private:
    int code_ = 0;
};

namespace FileIO {

/// Writes `bytes` so that readers see either the old or the complete new file: a temporary file in
/// the same folder, flushed to disk, then renamed over the target. Creates missing parent folders.
/// `mode` applies to the new file, less any right the replaced file did not have. Throws FileError.
/// Thread: any (not real time).
void writeAtomically(const std::filesystem::path& path, const void* bytes, std::size_t size, unsigned mode = 0644);
void writeAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, unsigned mode = 0644);
void writeAtomically(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);

/// One writeAtomically() in two steps, for whoever must do something between them: made, it has written
/// `bytes` to a temporary file beside `path` and flushed it; commit() renames it over `path`. While it
/// lives its temporary file is a save under way of this process, which removeLeftoverTemporaries() never
/// takes for the leftover of one that was killed. Gone without a commit, it removes its temporary file.
/// Throws FileError. Thread: any (not real time).
class AtomicWrite {
public:
    AtomicWrite(const std::filesystem::path& path, const void* bytes, std::size_t size, unsigned mode = 0644);
    AtomicWrite(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);
    ~AtomicWrite();
    AtomicWrite(const AtomicWrite&) = delete;
    AtomicWrite& operator=(const AtomicWrite&) = delete;

    void commit();

private:
    std::filesystem::path path_;
    std::string temporary_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

/// Writes `bytes` as a new file that appears whole or not at all, and never in place of one that exists
/// (FileError with EEXIST then): written to a temporary file beside it, flushed, then moved in. Creates
/// missing parent folders. Throws FileError. Thread: any (not real time).
void writeNew(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, unsigned mode = 0600);

/// The most a reader takes unless it names its own bound: the largest file the program stores.
inline constexpr std::size_t defaultMaxBytes = std::size_t{64} << 20;

/// The whole file, or nothing when it does not exist or cannot be read, or holds more than `maxBytes`
/// (told by its size before a byte is read). Thread: any (not real time).
std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path, std::size_t maxBytes = defaultMaxBytes);
std::optional<std::string> readText(const std::filesystem::path& path, std::size_t maxBytes = defaultMaxBytes);

/// The whole file, or nothing when it does not exist. A file that exists but cannot be read (no
/// permission, an I/O error, a folder, pipe or device in its place, more than `maxBytes`) throws
/// FileError, before reading when it can: a store must not mistake it for a missing file and save over
/// it. Never waits for a writer (a pipe). `cancelled`, when given, is asked before each piece of the
/// file: once it answers true the read ends with FileError (ECANCELED). Thread: any (not real time).
std::optional<std::vector<std::uint8_t>> readExisting(const std::filesystem::path& path,
                                                      std::size_t maxBytes = defaultMaxBytes,
                                                      const std::function<bool()>& cancelled = {});

/// Why a file operation failed, in the user's words ("Kein Speicherplatz auf dem Gerät").
std::string reason(const FileError& error);

/// The first symbolic link on the way from `folder` down to the folder `path` lies in, `folder` itself
/// included (`path`'s own name is not looked at: a link there is replaced or removed, never followed, by
/// the writes and removals of this file): a folder of ours that is a link leads outside our folders, and
/// nothing of ours deletes, renames or writes through it. Nothing when there is none; a part that does
/// not exist yet is none. A `path` that does not lie below `folder` is answered with `folder`.
/// Thread: any (not real time).
std::optional<std::filesystem::path> linkOnTheWay(const std::filesystem::path& folder, const std::filesystem::path& path);

/// Removes what interrupted writeAtomically() calls left beside `path` ("<name>.tmp-XXXXXX", regular
/// files only) that were last written at least `minimumAge` ago: a write still under way elsewhere is
/// younger. A write of this process under way is never removed, whatever its age. Returns the files
/// removed. Thread: any (not real time).
std::vector<std::filesystem::path> removeLeftoverTemporaries(const std::filesystem::path& path,
                                                             std::chrono::seconds minimumAge);
/// The same for every file of `folder` (and of its sub-folders when `recursive`) whose name is that of
/// such a temporary file. A missing folder has none; a folder that is a link is not entered, nor is a
/// link below it.
std::vector<std::filesystem::path> removeLeftoverTemporariesIn(const std::filesystem::path& folder, bool recursive,
                                                               std::chrono::seconds minimumAge);

}  // namespace FileIO
}  // namespace fw
