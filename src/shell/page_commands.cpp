#include "shell/page_commands.h"

#include "foundation/async.h"
#include "foundation/error.h"
#include "shell/main_window.h"
#include "shell/shell.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <qcoro/qcorosignal.h>

namespace mondrivak {

namespace {

QWidget* dialogParent(Shell& shell) {
    return shell.findWindow(QStringLiteral("main"));
}

QCoro::Task<Value> pickFolder(QPointer<QWidget> parent, QString title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QFileDialog> alive(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    if (result != QDialog::Accepted || !alive || alive->selectedFiles().isEmpty())
        co_return Value();
    co_return QDir::fromNativeSeparators(alive->selectedFiles().constFirst());
}

QCoro::Task<Value> askConfirmation(QPointer<QWidget> parent, QString title, QString message,
                                   QString okLabel, QString cancelLabel) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* ok = box->addButton(okLabel, QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(cancelLabel, QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<QMessageBox> alive(box);
    box->open();
    co_await qCoro(box, &QMessageBox::finished);
    co_return Value(alive && alive->clickedButton() == ok);
}

const platform::StartWithSystem& startWithSystem(Shell& shell) {
    if (!shell.startWithSystem())
        throw Error(QStringLiteral("start with the system is not registered"));
    return *shell.startWithSystem();
}

} // namespace

void addShellPageCommands(Shell& shell) {
    CommandTable& commands = shell.commands();
    Shell* s = &shell;

    commands.add(QStringLiteral("pick_folder"), [s](CommandArgs args) -> QCoro::Task<Value> {
        const QString title = args.text(QStringLiteral("title"));
        const Value folder = co_await pickFolder(dialogParent(*s), title);
        co_return folder;
    });
    commands.add(QStringLiteral("ask_confirmation"), [s](CommandArgs args) -> QCoro::Task<Value> {
        const QString title = args.text(QStringLiteral("title"));
        const QString message = args.text(QStringLiteral("message"));
        const QString okLabel = args.text(QStringLiteral("okLabel"));
        const QString cancelLabel = args.text(QStringLiteral("cancelLabel"));
        const Value confirmed =
            co_await askConfirmation(dialogParent(*s), title, message, okLabel, cancelLabel);
        co_return confirmed;
    });
    commands.add(QStringLiteral("start_with_system_enabled"),
                 [s](CommandArgs) -> QCoro::Task<Value> {
                     const platform::StartWithSystem& entry = startWithSystem(*s);
                     auto query = [&entry] { return entry.isEnabled(); };
                     const bool enabled = co_await onWorker(std::move(query));
                     co_return enabled;
                 });
    commands.add(QStringLiteral("enable_start_with_system"),
                 [s](CommandArgs) -> QCoro::Task<Value> {
                     const platform::StartWithSystem& entry = startWithSystem(*s);
                     auto enable = [&entry] { entry.enable(); };
                     co_await onWorker(std::move(enable));
                     co_return Value();
                 });
    commands.add(QStringLiteral("disable_start_with_system"),
                 [s](CommandArgs) -> QCoro::Task<Value> {
                     const platform::StartWithSystem& entry = startWithSystem(*s);
                     auto disable = [&entry] { entry.disable(); };
                     co_await onWorker(std::move(disable));
                     co_return Value();
                 });
    commands.add(QStringLiteral("app_version"),
                 [s](CommandArgs) -> QCoro::Task<Value> { co_return s->appVersion(); });
}

} // namespace mondrivak
