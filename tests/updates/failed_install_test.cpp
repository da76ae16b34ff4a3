/*
 * Feeds lists of start arguments to failedInstallWarning and compares the warning, or its absence,
 * with the expected one.
 */
#include "printers.h"
#include "updates/failed_install.h"

#include <gtest/gtest.h>

using namespace mondrivak;

// The waiter's argument, as it writes it, makes the log's line; anything else is no such start.
TEST(FailedInstall, TheWaitersArgumentNamesTheInstallersStatus) {
    // A path with spaces, placed first in each row as the program's own name is in a real argument
    // list.
    const QString program =
        QStringLiteral("C:\\Programs\\Mondrivak Companion\\mondrivak-companion.exe");
    struct Case {
        QStringList arguments;
        std::optional<QString> warning;
    };
    const QString notInstalled =
        QStringLiteral("The update was not installed: msiexec ended with ");
    // Four codes come with an explanation; others, such as 1627, show the bare number. The number
    // has to fit 32 unsigned bits: 4294967295 passes, 4294967296 is refused. Of two valid
    // arguments the first one counts, here 1618 before 1602. The remaining rows hold near misses
    // that a lenient number parser might accept: a sign, a space, hexadecimal, full-width digits,
    // another case of the name, or the code as a separate argument.
    const Case cases[] = {
        {{program, "--update-install-failed=1618"},
         notInstalled + "1618 (another installation was in progress)"},
        {{program, "--update-install-failed=1602"},
         notInstalled + "1602 (the install was cancelled)"},
        {{program, "--update-install-failed=1603"},
         notInstalled + "1603 (a fatal error during the install)"},
        {{program, "--update-install-failed=1620"},
         notInstalled + "1620 (the package could not be opened)"},
        {{program, "--update-install-failed=1627"}, notInstalled + "1627"},
        {{program, "--update-install-failed=4294967295"}, notInstalled + "4294967295"},
        {{program, "--minimized", "--update-install-failed=1618", "--update-install-failed=1602"},
         notInstalled + "1618 (another installation was in progress)"},
        {{program}, std::nullopt},
        {{program, "--minimized"}, std::nullopt},
        {{program, "--update-install-failed="}, std::nullopt},
        {{program, "--update-install-failed=4294967296"}, std::nullopt},
        {{program, "--update-install-failed=99999999999"}, std::nullopt},
        {{program, "--update-install-failed=-1"}, std::nullopt},
        {{program, "--update-install-failed=+1618"}, std::nullopt},
        {{program, "--update-install-failed= 1618"}, std::nullopt},
        {{program, "--update-install-failed=1618 "}, std::nullopt},
        {{program, "--update-install-failed=0x652"}, std::nullopt},
        {{program, "--update-install-failed=１６１８"}, std::nullopt},
        {{program, "--Update-Install-Failed=1618"}, std::nullopt},
        {{program, "--update-install-failed", "1618"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Names the arguments in a failure message, as the rows have no title.
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Compares optionals, so a row with nullopt fails as soon as there is a warning, even an
        // empty one.
        EXPECT_EQ(failedInstallWarning(c.arguments), c.warning);
    }
}
