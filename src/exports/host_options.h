// The host options that SetHostOptions sets (HOST_OPTION_... bits): each job takes them
// as it is set up, so a change reaches the jobs that start afterwards.
#pragma once
#include <atomic>

extern std::atomic<unsigned> g_hostOptions;
