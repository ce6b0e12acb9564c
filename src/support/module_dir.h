// The folder of this library's module file (of the host's executable before
// InitInstance has recorded the module), in upper case.
#pragma once
#include "support/cu_string.h"

C_CUString GetModuleDir(bool trailing);
