/*
 * Hands the folders found by the registry scan to the program as Qt strings, in the same order.
 */
#include "platform/windows/qt_glue.h"
#include "platform/windows/registry_scan.h"
#include "platform/wow_registry.h"

namespace mondrivak::platform {

QStringList registryWowRoots() {
    QStringList roots;
    for (const std::wstring& root : scanWowRoots())
        roots.append(fromWide(root));
    return roots;
}

} // namespace mondrivak::platform
