/*
 * Constant-initialised storage, so constructors of static objects already read null.
 */
#include "support/module_instance.h"

HINSTANCE g_hModuleInstance = nullptr;
