// One round's game-root resolution on Linux over a home with twelve Wine prefixes (~/.wine, three
// Lutris games, two Bottles bottles, six Steam compatibility prefixes), each with a registry file
// of the size Wine writes (about 1.5 MB): every registry read and scanned, as before the cache,
// and a round whose registries have not changed.
// Run: build/dev/tools/benchmarks/wine_roots/bench_wine_roots

#include "platform/linux/wine_prefixes.h"
#include "platform/linux/wine_roots.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mondrivak::platform;

namespace {

// A registry like a fresh prefix's: thousands of keys with a few values each, and the game's
// uninstall entry among them.
QByteArray registryFile() {
    QByteArray text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
    for (int i = 0; i < 7000; ++i) {
        text += "[Software\\\\Classes\\\\CLSID\\\\{" + QByteArray::number(0x10000000 + i, 16) +
                "-0000-0000-C000-000000000046}\\\\InprocServer32] 1700000000\n#time=1d9f\n"
                "@=\"C:\\\\windows\\\\system32\\\\ole32.dll\"\n"
                "\"ThreadingModel\"=\"Both\"\n\n";
    }
    text += "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\World of "
            "Warcraft] 1700000000\n"
            "\"InstallLocation\"=\"C:\\\\Program Files (x86)\\\\World of Warcraft\"\n"
            "\"UninstallString\"=\"Uninstall.exe --uid=wow_enus\"\n";
    return text;
}

class Home {
public:
    Home() {
        const QByteArray registry = registryFile();
        const auto prefix = [&](const QString& relative) {
            QDir(m_dir.path()).mkpath(relative + "/drive_c");
            QFile file(m_dir.filePath(relative + "/system.reg"));
            file.open(QIODevice::WriteOnly);
            file.write(registry);
        };
        const auto write = [&](const QString& relative, const QByteArray& bytes) {
            QDir(m_dir.path()).mkpath(QFileInfo(m_dir.filePath(relative)).path());
            QFile file(m_dir.filePath(relative));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        };
        prefix(".wine");
        for (const char* game : {"a", "b", "c"}) {
            prefix(QStringLiteral("Games/%1").arg(game));
            write(QStringLiteral(".local/share/lutris/games/%1.yml").arg(game),
                  "game:\n  prefix: " + m_dir.filePath(QStringLiteral("Games/") + game).toUtf8() +
                      "\n");
        }
        for (const char* bottle : {"Games", "Launcher"})
            prefix(QStringLiteral(".local/share/bottles/bottles/%1").arg(bottle));
        for (int id = 1; id <= 6; ++id)
            prefix(QStringLiteral(".local/share/Steam/steamapps/compatdata/%1/pfx").arg(id));
        folders = {m_dir.path(), m_dir.filePath(".local/share"), m_dir.filePath(".config"), {}};
    }

    UserFolders folders;

private:
    QTemporaryDir m_dir;
};

Home& home() {
    static Home instance;
    return instance;
}

void BM_EveryRegistryRead(benchmark::State& state) {
    for (auto _ : state) {
        WineRootsCache cache;
        benchmark::DoNotOptimize(cache.roots(winePrefixes(home().folders)));
    }
}
BENCHMARK(BM_EveryRegistryRead)->Unit(benchmark::kMillisecond);

void BM_UnchangedRegistries(benchmark::State& state) {
    WineRootsCache cache;
    cache.roots(winePrefixes(home().folders));
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.roots(winePrefixes(home().folders)));
}
BENCHMARK(BM_UnchangedRegistries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
