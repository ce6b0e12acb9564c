/*
 * Holds the option bits in one atomic, zero until set.
 */
#include "exports/host_options.h"

std::atomic<unsigned> g_hostOptions{0};
