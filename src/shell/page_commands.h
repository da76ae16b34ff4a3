#pragma once

namespace mondrivak {

class Shell;

// The shell's own commands for the page: the folder picker (`pick_folder`), the confirmation
// with two custom buttons (`ask_confirmation`), the start with the system
// (`start_with_system_enabled`, `enable_start_with_system`, `disable_start_with_system`) and
// `app_version`. They are added to the shell's command table and given to the page.
void addShellPageCommands(Shell& shell);

} // namespace mondrivak
