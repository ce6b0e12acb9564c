// PLACEHOLDER: replaced by the support library.
#include "support/file_length.h"
C_CUFileAttributes::C_CUFileAttributes() {}
C_CUFileAttributes::~C_CUFileAttributes() {}
