#pragma once

#include "foundation/value.h"
#include "shell/window_channel_end.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// Opens the dialog that the program asked for over the window (`pick_folder`: a folder or null;
// `ask_confirmation`: whether the player chose the first button) and sends its value back as a
// `dialogEnd` message.
QCoro::Task<> runDialog(const windowChannel::ProcessEnd& out, QPointer<QWidget> parent,
                        Record request);

} // namespace mondrivak
