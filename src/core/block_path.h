// Marks a function that every block of a device job passes through. The compiler keeps
// these together, apart from the rest of the library's code: a block's work then runs
// through a few pages of code instead of a page of each layer, and each system call in
// between may cost the next touch of every page its address translation again. Measured
// on the jobs benchmark: about 1% of a 64 MiB write against the device when it answers at
// once.
#pragma once

#if defined(__GNUC__)
#define TOLVA_BLOCK_PATH [[gnu::hot]]
#else
#define TOLVA_BLOCK_PATH
#endif
