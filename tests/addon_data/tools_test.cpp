/*
 * Runs the two command-line tools as separate processes and checks their exit status, standard
 * output and standard error. One prints the variables of a Lua file as JSON, the other turns JSON
 * from its standard input into Lua text. The last test feeds the output of the second to the first
 * and expects the same JSON back.
 */
#include "support/temp_dir.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Outcome runTool(const QString& program, const QStringList& arguments,
                const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Ends the tool's input. A tool that reads to the end of its input would otherwise wait until
    // the 30 seconds run out.
    process.closeWriteChannel();
    // ASSERT_TRUE works only in a function that returns void, so a timeout is recorded here and
    // the function goes on.
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

const QString svDump = QStringLiteral(MONDRIVAK_SV_DUMP);
const QString luaWrite = QStringLiteral(MONDRIVAK_LUA_WRITE);

TEST(SvDump, PrintsTheVariablesAsJsonOrTheReadersMessage) {
    mondrivak::test::TempDir dir;
    dir.write(QStringLiteral("ok.lua"),
              "MondrivakDB = {\n\t[\"outbox\"] = {\n\t\t\"\\195\\168\", -- [1]\n\t},\n\t[2] = "
              "-0.5,\n}\nOther = nil\n");
    dir.write(QStringLiteral("bad.lua"), "X = 'abc");
    dir.write(QStringLiteral("deep.lua"), "X = " + QByteArray(5000, '{') + QByteArray(5000, '}'));

    const Outcome ok = runTool(svDump, {dir(QStringLiteral("ok.lua"))});
    EXPECT_EQ(ok.status, 0);
    // The Lua escapes 195 and 168 are decimal bytes, C3 A8 in hexadecimal, which is è in UTF-8.
    // The integer key 2 comes before outbox although it was written after it.
    EXPECT_EQ(ok.out, QByteArray("{\"MondrivakDB\":{\"2\":-0.5,\"outbox\":[\"\xC3\xA8\"]},"
                                 "\"Other\":null}\n"));

    const Outcome bad = runTool(svDump, {dir(QStringLiteral("bad.lua"))});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.isEmpty());
    // The text has eight characters, so position 8 is its end.
    EXPECT_EQ(bad.err, QByteArray("Stringa non chiusa alla posizione 8\n"));

    const Outcome deep = runTool(svDump, {dir(QStringLiteral("deep.lua"))});
    // Status 1 is for text with a syntax error. Nesting that is too deep, an absent file and a
    // call without arguments give 2.
    EXPECT_EQ(deep.status, 2);
    EXPECT_EQ(deep.err, QByteArray("Tabelle Lua troppo annidate\n"));

    EXPECT_EQ(runTool(svDump, {dir(QStringLiteral("missing.lua"))}).status, 2);
    EXPECT_EQ(runTool(svDump, {}).status, 2);
}

TEST(LuaWrite, PrintsTheLuaTextOfOneJsonValue) {
    const Outcome written =
        runTool(luaWrite, {}, "{\"schema\":1,\"events\":[{\"id\":\"7\",\"end\":null}],\"x\":[]}");
    EXPECT_EQ(written.status, 0);
    // The null member end gets no line at all, and the empty list becomes an empty table.
    EXPECT_EQ(written.out,
              QByteArray("{\n  schema = 1,\n  events = {\n    {\n      id = \"7\",\n    },\n  },\n"
                         "  x = {},\n}\n"));

    const Outcome broken = runTool(luaWrite, {}, "{");
    EXPECT_EQ(broken.status, 1);
    EXPECT_FALSE(broken.err.isEmpty());
    EXPECT_TRUE(broken.out.isEmpty());
}

TEST(LuaWrite, OutputReadsBackThroughSvDump) {
    mondrivak::test::TempDir dir;
    const QByteArray json =
        "{\"a\":[\"\\t\\\"x\\\\\",true,{\"end\":-0.125}],\"b\":\"\xF0\x9F\x98\x80\"}";
    const Outcome written = runTool(luaWrite, {}, json);
    ASSERT_EQ(written.status, 0);
    // The writer gives a bare value, so it needs a name before it can be read as a variable.
    dir.write(QStringLiteral("round.lua"), "X = " + written.out);
    EXPECT_EQ(runTool(svDump, {dir(QStringLiteral("round.lua"))}).out, "{\"X\":" + json + "}\n");
}

} // namespace
