// Benchmark of the saved-variables reader on a large game-style file, side by side with
// lua5.1's own load and with luaparse under node.
//
//   addon-data-bench generate FILE [MB]   writes a game-style file of about MB megabytes
//   addon-data-bench read FILE [RUNS]     reads it with parseSavedVariables; prints best seconds
//   addon-data-bench compare FILE         runs all three readers and prints a table
#include "addon_data/lua_reader.h"
#include "addon_data/lua_writer.h"
#include "foundation/utf8.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace mondrivak;

namespace {

// A file as the game writes one: tabs, ["key"] = value, "-- [n]" after positional entries,
// escaped strings, whole and fractional numbers. Distinct constants stay well below lua5.1's
// limit of 262,143 per chunk.
QByteArray generate(qint64 targetBytes) {
    std::mt19937 random(20240601);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const char* statuses[] = {"SIGNED", "TENTATIVE", "DECLINED"};
    const char* roles[] = {"Tank", "Healer", "Damage", "Riserva"};
    std::vector<std::string> players;
    for (int i = 0; i < 400; ++i)
        players.push_back("Giocatore" + std::to_string(i) + "-Realm" + std::to_string(i % 7));
    std::vector<std::string> notes;
    for (int i = 0; i < 2000; ++i) {
        notes.push_back("Arrivo alle " + std::to_string(20 + i % 4) + ":" +
                        std::to_string(10 + i % 50) + ", porto \\\"pozioni\\\" e cibo #" +
                        std::to_string(i) + (i % 3 == 0 ? "\\nSeconda riga" : "") +
                        (i % 5 == 0 ? " è già \\\\ pronto" : ""));
    }

    std::string out = "\nMondrivakDB = {\n\t[\"profileKeys\"] = {\n";
    for (int i = 0; i < 50; ++i)
        out += "\t\t[\"" + players[i] + "\"] = \"Default\",\n";
    out += "\t},\n\t[\"minimap\"] = {\n\t\t[\"hide\"] = false,\n\t\t[\"minimapPos\"] = "
           "212.5306551382438,\n\t},\n\t[\"outbox\"] = {\n";
    const auto action = [&](std::string& o, int n, const char* indent) {
        char id[17];
        for (char& c : id)
            c = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[pick(62)];
        id[16] = 0;
        const std::string in = std::string(indent) + "\t";
        o += std::string(indent) + "{\n";
        o += in + "[\"id\"] = \"" + id + "\",\n";
        o += in + "[\"eventId\"] = \"evt-" + std::to_string(1000 + pick(3000)) + "\",\n";
        o += in + "[\"kind\"] = \"" + (n % 9 == 0 ? "CLEAR" : "SET") + "\",\n";
        o += in + "[\"status\"] = \"" + statuses[pick(3)] + "\",\n";
        o += in + "[\"characterId\"] = \"" + players[pick(400)] + "\",\n";
        o += in + "[\"note\"] = \"" + notes[pick(2000)] + "\",\n";
        o += in + "[\"answers\"] = {\n";
        o += in + "\t[\"ruolo\"] = \"" + roles[pick(4)] + "\",\n";
        o += in + "\t[\"alternative\"] = {\n";
        for (int k = 0, m = 1 + pick(3); k < m; ++k)
            o += in + "\t\t\"" + roles[pick(4)] + "\", -- [" + std::to_string(k + 1) + "]\n";
        o += in + "\t},\n" + in + "},\n";
        o += in + "[\"queuedAt\"] = " + std::to_string(1700000000 + n * 37) + ",\n";
        o += in + "[\"score\"] = " + std::to_string(pick(1000)) + "." + std::to_string(pick(100)) +
             ",\n";
        o += in + "[\"ratio\"] = " + (pick(2) ? "-" : "") + "0." + std::to_string(pick(10000)) +
             "e-0" + std::to_string(1 + pick(5)) + ",\n";
        o += in + "[\"confirmed\"] = " + (pick(2) ? "true" : "false") + ",\n";
        o += std::string(indent) + "}, -- [" + std::to_string(n) + "]\n";
    };
    for (int n = 1; n <= 20; ++n)
        action(out, n, "\t\t");
    out += "\t},\n\t[\"history\"] = {\n";
    for (int n = 1; qint64(out.size()) < targetBytes - 200; ++n)
        action(out, n, "\t\t");
    out += "\t},\n}\nMondrivakCharDB = nil\n";
    return QByteArray::fromStdString(out);
}

// Processor time of the process, as lua5.1's os.clock gives it, so that a busy machine
// disturbs the comparison less than wall time would.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double readOnce(const QString& file) {
    const double start = cpuSeconds();
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + file.toStdString());
    // The bytes go before reading starts, as they do behind FileSystemPort::readText.
    const QString text = decodeUtf8(input.readAll());
    std::optional<Record> read = parseSavedVariables(text);
    const double seconds = cpuSeconds() - start;
    read.reset(); // freeing the tree is not part of reading it
    return seconds;
}

struct Measured {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a command that prints its best time in seconds; the peak resident memory comes from
// the kernel's accounting of the child.
std::optional<Measured> measure(const std::vector<std::string>& command) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return Measured{std::stod(output), usage.ru_maxrss};
}

int compare(const QString& file, const char* self) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return 1;
    }
    const double megabytes = double(input.size()) / 1e6;
    input.close();
    const std::string path = file.toStdString();
    const std::string dir = MONDRIVAK_BENCH_DIR;
    const std::string empty = "/dev/null";

    // Each reader runs three times: several reads for the best time, one read alone for the
    // peak memory, and one read of an empty file for the memory of the runtime itself.
    struct Reader {
        const char* name;
        std::vector<std::string> command;
        const char* timedRuns;
    };
    const std::vector<Reader> readers = {
        {"parseSavedVariables", {self, "read"}, "5"},
        {"lua5.1 dofile", {"lua5.1", dir + "/dofile_bench.lua"}, "5"},
        {"luaparse (node)", {"node", dir + "/luaparse_bench.js"}, "3"},
    };
    const auto with = [](std::vector<std::string> command, const std::string& file,
                         const char* runs) {
        command.push_back(file);
        command.push_back(runs);
        return command;
    };

    std::printf("file: %s, %.1f MB\n\n", path.c_str(), megabytes);
    std::printf("%-22s %10s %10s %16s %16s %14s\n", "reader", "seconds", "MB/s", "peak RSS (MB)",
                "above idle (MB)", "x file size");
    for (const Reader& reader : readers) {
        const auto timed = measure(with(reader.command, path, reader.timedRuns));
        const auto once = measure(with(reader.command, path, "1"));
        const auto idle = measure(with(reader.command, empty, "1"));
        if (!timed || !once || !idle) {
            std::printf("%-22s %10s\n", reader.name, "failed");
            continue;
        }
        const double peak = double(once->peakKiB) * 1024 / 1e6;
        const double above = double(once->peakKiB - idle->peakKiB) * 1024 / 1e6;
        std::printf("%-22s %10.3f %10.1f %16.1f %16.1f %14.2f\n", reader.name, timed->seconds,
                    megabytes / timed->seconds, peak, above, above / megabytes);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (args.size() >= 2 && args[0] == u"generate") {
        const double megabytes = args.size() >= 3 ? args[2].toDouble() : 20;
        QFile output(args[1]);
        if (!output.open(QIODevice::WriteOnly) ||
            output.write(generate(qint64(megabytes * 1e6))) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[1]));
            return 1;
        }
        return 0;
    }
    if (args.size() >= 2 && args[0] == u"read") {
        const int runs = args.size() >= 3 ? std::max(1, args[2].toInt()) : 5;
        double best = 1e300;
        for (int i = 0; i < runs; ++i)
            best = std::min(best, readOnce(args[1]));
        std::printf("%.6f\n", best);
        return 0;
    }
    if (args.size() >= 2 && args[0] == u"compare")
        return compare(args[1], argv[0]);
    std::fputs("uso: addon-data-bench generate FILE [MB] | read FILE [RUNS] | compare FILE\n",
               stderr);
    return 2;
}
