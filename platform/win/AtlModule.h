#pragma once
// The class layer's module: the instance whose resources its dialogs are
// made from (a dialog class's template id, IDD, is looked up there). The
// module's entry point starts it at attach and ends it at detach; any thread
// may read it.
#include "win/Module.h"

namespace win {

// Starts the module with the instance as its resource instance; a second
// start replaces the instance. False for a null instance (nothing changes).
bool atlModuleInit(ModuleHandle instance);
// Ends it: no resource instance until the next start.
void atlModuleTerm();
// Null while the module is not started.
ModuleHandle atlResourceInstance();

} // namespace win
