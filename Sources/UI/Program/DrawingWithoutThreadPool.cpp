// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
//
// Qt's raster engine hands every fill or image drawing of more than about a hundred spans (a tall picture,
// even a small antialiased circle) to the global thread pool in slices and waits for them. Waking a pool
// thread costs more than a slice: on a virtual machine each wake-up is a trip through the hypervisor, and
// the woken thread often takes the GUI thread's processor; a frame of the graph makes dozens of such calls.
// Qt draws on the calling thread when there is no global pool, as it must while the program ends, and
// every caller in its GUI library checks for that; so this executable answers the GUI library "no pool" in
// place of Qt's own function, which the dynamic linker binds that library's calls to. Every other caller
// (a plug-in's interface loaded into the program, say) gets Qt's pool from Qt's function.
#include <QThreadPool>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

struct CodeRange {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool contains(std::uintptr_t address) const { return address >= begin && address < end; }
};

// Where the executable code of Qt's GUI library lies in this process.
CodeRange guiLibraryCode() {
    CodeRange range;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libQt6Gui.so")) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                auto& code = *static_cast<CodeRange*>(found);
                code = {begin, begin + segment.p_memsz};
            }
            return 1;
        },
        &range);
    return range;
}

}  // namespace

QThreadPool* QThreadPool::globalInstance() {
    static const CodeRange gui = guiLibraryCode();
    static const auto qtsOwn =
        reinterpret_cast<QThreadPool* (*)()>(dlsym(RTLD_NEXT, "_ZN11QThreadPool14globalInstanceEv"));
    if (gui.contains(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)))) return nullptr;
    return qtsOwn ? qtsOwn() : nullptr;
}
