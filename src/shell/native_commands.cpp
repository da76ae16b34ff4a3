/*
 * Registers the commands that find and grant game roots, read and change the stored token, and set
 * the tray tooltip. Work that reads the registry or lists a folder goes through onWorker; the
 * token commands await the KeychainPort, and the tooltip command calls its function directly. The
 * same registration fills a temporary table from which nativeCommandNames is read, so the names
 * follow the handlers.
 */
#include "shell/native_commands.h"

#include "addon_data/addon_layout.h"
#include "foundation/async.h"
#include "platform/wow_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace mondrivak {

namespace {

Value textList(const QStringList& texts) {
    Value::List list;
    list.reserve(std::size_t(texts.size()));
    for (const QString& text : texts)
        list.emplace_back(text);
    return list;
}

} // namespace

QString cutTooltip(const QString& text, int limit) {
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    // Example with limit 127: an emoji whose surrogate pair fills units 126 and 127 makes position
    // 127 no boundary, so the cut moves back to 126 and the whole emoji goes. A first cluster
    // longer than the limit leaves an empty text.
    boundaries.setPosition(limit);
    if (!boundaries.isAtBoundary())
        boundaries.toPreviousBoundary();
    // left() with a negative count returns the whole text, so a position of -1 is raised to 0.
    return text.left(qMax<qsizetype>(boundaries.position(), 0));
}

QStringList wow_install_roots() {
    return platform::registryWowRoots();
}

bool is_wow_root(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        return false;
    // Hidden and system entries count too, and the listing does not descend into subfolders.
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const std::optional<FlavorFolder> flavor = flavorFolderOf(folder, entries.fileName());
        if (flavor && QFileInfo(flavor->marker).isFile())
            return true;
    }
    return false;
}

bool allow_wow_root(FileScope& scope, const QString& path) {
    // The test comes before the grant, so a folder that fails it is not added to the scope here.
    if (!is_wow_root(path))
        return false;
    return scope.grant(path);
}

// The handlers copy the members they use, so they do not depend on `context` afterwards. A
// coroutine lambda reads its captures from the closure, which must therefore outlive a running
// call.
void addNativeCommands(CommandTable& table, NativeCommandContext context) {
    table.add(QStringLiteral("wow_install_roots"), [](CommandArgs) -> QCoro::Task<Value> {
        // The registry files of every prefix are read off the event loop.
        auto scan = [] { return wow_install_roots(); };
        co_return textList(co_await onWorker(std::move(scan)));
    });
    table.add(QStringLiteral("allow_wow_root"),
              [scope = context.scope](CommandArgs args) -> QCoro::Task<Value> {
                  const QString path = args.text(QStringLiteral("path"));
                  // The folder is listed off the event loop: one on a share that stopped
                  // answering would hold the tray and the window.
                  auto allow = [scope, path] { return allow_wow_root(*scope, path); };
                  const bool allowed = co_await onWorker(std::move(allow));
                  co_return allowed;
              });
    table.add(QStringLiteral("keychain_get"),
              [credential = context.credential](CommandArgs) -> QCoro::Task<Value> {
                  const auto token = co_await credential->get();
                  // No token gives an empty Value, which NativeKeychain::get turns back into
                  // nullopt; an empty text would look like a token.
                  co_return token ? Value(*token) : Value();
              });
    table.add(QStringLiteral("keychain_set"),
              [credential = context.credential](CommandArgs args) -> QCoro::Task<Value> {
                  const QString token = args.text(QStringLiteral("token"));
                  co_await credential->set(token);
                  co_return Value();
              });
    table.add(QStringLiteral("keychain_delete"),
              [credential = context.credential](CommandArgs) -> QCoro::Task<Value> {
                  co_await credential->remove();
                  co_return Value();
              });
    table.add(QStringLiteral("set_tray_tooltip"),
              [setTooltip = context.setTrayTooltip](CommandArgs args) -> QCoro::Task<Value> {
                  const QString text = args.text(QStringLiteral("text"));
                  if (setTooltip)
                      setTooltip(text);
                  co_return Value();
              });
}

// Read off the commands themselves, whose handlers are never called here.
const QStringList nativeCommandNames = [] {
    CommandTable table;
    // Adding the handlers just copies the null pointers of the empty context and uses none.
    addNativeCommands(table, {});
    return table.names();
}();

} // namespace mondrivak
