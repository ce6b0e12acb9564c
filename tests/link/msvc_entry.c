/* The Visual Studio style host links no C runtime (the toolchain here has none for it):
 * this entry point stands in for the runtime's start-up and exits with main's result. */
#include <windows.h>

int main(void);

void HostEntry(void) { ExitProcess((UINT)main()); }
