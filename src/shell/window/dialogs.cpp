/*
 * Shows a native dialog over the window and sends its outcome back as one message. Each dialog is
 * a coroutine that opens without blocking and resumes when the dialog finishes, so the event loop
 * keeps serving the page meanwhile.
 */
#include "shell/window/dialogs.h"

#include "shell/window_channel.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <qcoro/qcorosignal.h>

namespace mondrivak {

namespace {

QCoro::Task<Value> pickFolder(QPointer<QWidget> parent, QString title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closing deletes the dialog, so after the wait it is read only through a pointer that turns
    // null with it.
    QPointer<QFileDialog> alive(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    // Cancelling gives an empty Value, not an empty path.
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
    // Enter and Escape both land on the cancelling button, so confirming takes a deliberate
    // choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QPointer<QMessageBox> alive(box);
    box->open();
    // The finished code is ignored: for added buttons, clickedButton() is what tells which one
    // ended the box.
    co_await qCoro(box, &QMessageBox::finished);
    co_return Value(alive && alive->clickedButton() == ok);
}

} // namespace

QCoro::Task<> runDialog(const windowChannel::ProcessEnd& out, QPointer<QWidget> parent,
                        Record request) {
    // The request is a by-value parameter, so it survives the waits below and its id can still be
    // read afterwards. The channel end is only referenced and must outlive the dialog.
    const Record& args = request.get(u"args").toRecord();
    auto text = [&args](const char* key) { return args.get(QString::fromLatin1(key)).toText(); };
    const QString title = text("title");
    Value value;
    // Any name other than pick_folder is treated as a confirmation.
    if (request.get(u"name").toText() == u"pick_folder") {
        value = co_await pickFolder(parent, title);
    } else {
        const QString message = text("message");
        const QString okLabel = text("okLabel");
        const QString cancelLabel = text("cancelLabel");
        value = co_await askConfirmation(parent, title, message, okLabel, cancelLabel);
    }
    Record message;
    message.set(QStringLiteral("id"), request.get(u"id"));
    message.set(QStringLiteral("value"), value);
    out.send(windowChannel::dialogEnd, std::move(message));
}

} // namespace mondrivak
