// One synchronisation round's installer work over real folders: discovery and reconciliation of
// four installations whose addon is already current, and a full install of the shipped addon.
// Run: build/dev/tools/benchmarks/installations/bench_installations

#include "foundation/native_file_system.h"
#include "foundation/paths.h"
#include "installations/addon_installer.h"
#include "installations/discovery.h"
#include "installations/enablement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace mondrivak;

namespace {

// Counts the port calls of a pass, and the ones that change something.
class CountingFileSystem final : public FileSystemPort {
public:
    // Keeps a reference only, so the wrapped port must outlive this object.
    explicit CountingFileSystem(FileSystemPort& inner)
        : m_inner(inner) {}

    int calls = 0;
    // Raised by readText alone; exists and listDir raise only calls.
    int reads = 0;
    int writes = 0; // writeText, mkdir, rename, copyFile

    QCoro::Task<bool> exists(QString p) override {
        // The count goes up before the await, so a call that throws is counted too.
        ++calls;
        co_return co_await m_inner.exists(p);
    }
    QCoro::Task<QString> readText(QString p) override {
        ++calls;
        ++reads;
        co_return co_await m_inner.readText(p);
    }
    QCoro::Task<> writeText(QString p, FileText t) override {
        ++calls;
        ++writes;
        co_await m_inner.writeText(p, std::move(t));
    }
    QCoro::Task<QList<DirEntry>> listDir(QString p) override {
        ++calls;
        co_return co_await m_inner.listDir(p);
    }
    QCoro::Task<> mkdir(QString p) override {
        ++calls;
        ++writes;
        co_await m_inner.mkdir(p);
    }
    QCoro::Task<> remove(QString p) override {
        ++calls;
        co_await m_inner.remove(p);
    }
    QCoro::Task<> rename(QString f, QString t) override {
        ++calls;
        ++writes;
        co_await m_inner.rename(f, t);
    }
    QCoro::Task<> copyFile(QString f, QString t) override {
        ++calls;
        ++writes;
        co_await m_inner.copyFile(f, t);
    }

    // Lets a benchmark drop the calls of its preparation from the averages.
    void reset() { calls = reads = writes = 0; }

private:
    FileSystemPort& m_inner;
};

// Members are built in the order declared and destroyed in reverse: native needs scope and fs
// needs native, so keep that order. With temp first, its folder is deleted last.
struct Setup {
    QTemporaryDir temp;
    std::shared_ptr<FileScope> scope = std::make_shared<FileScope>();
    NativeFileSystem native{scope};
    CountingFileSystem fs{native};
    QString root;
    AddonBundle bundle{QStringLiteral(MONDRIVAK_SHIPPED_ADDON_DIR),
                       QStringLiteral(MONDRIVAK_VERSION)};
    // Maps the pathKey of each installation folder to true; currentPass hands it to enablementOf.
    Record overrides;

    Setup() {
        root = QDir::fromNativeSeparators(temp.path()) + QStringLiteral("/World of Warcraft");
        scope->grant(QDir::fromNativeSeparators(temp.path()));
        scope->grant(bundle.dir);
        // Pairs of a folder name and the id written into its marker: "_retail_" gets a
        // .flavor.info whose second line is "wow".
        const char* flavors[][2] = {{"_retail_", "wow"},
                                    {"_classic_era_", "wow_classic_era"},
                                    {"_classic_", "wow_classic"},
                                    {"_anniversary_", "wow_anniversary"}};
        for (const auto& [folder, id] : flavors) {
            const QString path = root + u'/' + QString::fromLatin1(folder);
            QDir().mkpath(path + QStringLiteral("/Interface/AddOns/SomeOtherAddon"));
            QDir().mkpath(path + QStringLiteral("/WTF"));
            QFile marker(path + QStringLiteral("/.flavor.info"));
            marker.open(QIODevice::WriteOnly);
            marker.write("11.1.5.60822\n" + QByteArray(id) + "\n");
            overrides.set(pathKey(path), true);
        }
    }
};

// What one round does for the installer, with every addon already current.
int currentPass(Setup& s) {
    // waitFor blocks until the task ends, so the installations are handled strictly one after
    // another.
    const QList<Installation> installations = QCoro::waitFor(discoverInstallations(s.fs, {s.root}));
    int installed = 0;
    for (const Installation& installation : installations) {
        const AddonState state = QCoro::waitFor(
            reconcileAddon(s.fs, installation, enablementOf(installation, s.overrides), s.bundle));
        installed += state.kind == AddonState::Kind::Installed ? 1 : 0;
    }
    return installed;
}

void CurrentPassOverFourInstallations(benchmark::State& state) {
    Setup s;
    currentPass(s); // installs the addon everywhere
    // Without this the installing pass would inflate the averages: with 400 calls for it and 40
    // for each of 100 later passes, the result would be 44 instead of 40.
    s.fs.reset();
    int passes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(currentPass(s));
        ++passes;
    }
    state.counters["port_calls_per_pass"] = double(s.fs.calls) / passes;
    state.counters["reads_per_pass"] = double(s.fs.reads) / passes;
    state.counters["writes_per_pass"] = double(s.fs.writes) / passes;
}
// Wall time, because processor time would leave out the waiting on the disk.
BENCHMARK(CurrentPassOverFourInstallations)->Unit(benchmark::kMicrosecond)->UseRealTime();

void FullInstallOfTheShippedAddon(benchmark::State& state) {
    Setup s;
    // Built by hand, without discovery, so its path must match a folder that Setup creates.
    const Installation installation{s.root + QStringLiteral("/_retail_"), QStringLiteral("wow"),
                                    QStringLiteral("Retail"), true};
    const QString installed = addonsDir(installation) + u'/' + addonFolderName;
    int passes = 0;
    for (auto _ : state) {
        // Removing the previous copy is not timed, and it goes through QDir rather than s.fs, so
        // it is not counted either.
        state.PauseTiming();
        QDir(installed).removeRecursively();
        state.ResumeTiming();
        const AddonState result =
            QCoro::waitFor(reconcileAddon(s.fs, installation, Enablement::On, s.bundle));
        // A pass that finds nothing to install would give a falsely fast time, so the benchmark
        // reports an error instead.
        if (!result.updated)
            state.SkipWithError("the addon was not installed");
        ++passes;
    }
    // No reset is needed before the loop, since Setup makes its folders and markers without going
    // through fs.
    state.counters["port_calls_per_install"] = double(s.fs.calls) / passes;
}
BENCHMARK(FullInstallOfTheShippedAddon)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// The application object comes first because waitFor may have to run a Qt event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Initialize takes the options it knows out of argv, so whatever is left counts as
    // unrecognized and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
