#pragma once

namespace mondrivak {

class Shell;

// The shell's own commands for the page: the folder picker (`pick_folder`), the confirmation
// with two custom buttons (`ask_confirmation`), the start with the system
// (`start_with_system_enabled`, `enable_start_with_system`, `disable_start_with_system`) and
// `app_version`.
void addShellPageCommands(Shell& shell);

} // namespace mondrivak
