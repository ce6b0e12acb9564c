// The folder of this library's module file (of the host's executable before
// InitInstance has recorded the module), in upper case.
#pragma once
#include "support/cu_string.h"

// With `trailing` the folder ends with a backslash; a drive's root always does (C:\).
// When the system cannot give the module's whole file name (it fails, or the name does
// not fit MAX_PATH), the result is empty: no folder is known, and none is guessed.
C_CUString GetModuleDir(bool trailing);
