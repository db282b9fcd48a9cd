#include <QVExport/platform/SqliteLink.h>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace QVX {

namespace {

struct TSearch {
    const char* OurLibrary; // file name of our SQLite library, without folder
    bool PluginFound = false;
    bool NeedsOurLibrary = false;
};

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The shared objects the driver plugin names in its dynamic section.
int InspectObject(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<TSearch*>(data);
    if (!info->dlpi_name || !std::strstr(BaseName(info->dlpi_name), "libqsqlite")) return 0;
    s->PluginFound = true;
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        if (info->dlpi_phdr[k].p_type != PT_DYNAMIC) continue;
        const auto* dyn =
            reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[k].p_vaddr);
        const char* strings = nullptr;
        for (const auto* e = dyn; e->d_tag != DT_NULL; ++e)
            if (e->d_tag == DT_STRTAB) {
                // The loader relocates the address in place on most systems.
                ElfW(Addr) a = e->d_un.d_ptr;
                if (a < info->dlpi_addr) a += info->dlpi_addr;
                strings = reinterpret_cast<const char*>(a);
            }
        if (!strings) return 1;
        for (const auto* e = dyn; e->d_tag != DT_NULL; ++e)
            if (e->d_tag == DT_NEEDED && std::strcmp(strings + e->d_un.d_val, s->OurLibrary) == 0)
                s->NeedsOurLibrary = true;
    }
    return 1;
}

} // namespace

bool QtSQLiteDriverSharesOurLibrary() {
    // 0 unknown, 1 no, 2 yes.
    static std::atomic<int> answer{0};
    if (const int a = answer.load()) return a == 2;
    Dl_info ours{};
    if (!dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &ours) || !ours.dli_fname)
        return false;
    TSearch s{BaseName(ours.dli_fname)};
    // A library linked into the program itself has no name of its own.
    if (!std::strstr(s.OurLibrary, "sqlite")) {
        answer = 1;
        return false;
    }
    dl_iterate_phdr(InspectObject, &s);
    if (!s.PluginFound) return false; // not loaded yet: ask again later
    answer = s.NeedsOurLibrary ? 2 : 1;
    return s.NeedsOurLibrary;
}

} // namespace QVX
