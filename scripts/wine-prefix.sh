#!/bin/sh
# Creates the project's Wine prefix once: X11 windows unmanaged (Xvfb has no window
# manager, and managed hidden windows cost seconds each) and no crash dialog, so a
# crashing test fails instead of waiting for a click.
set -eu
. "$(dirname "$0")/wine-env.sh"
if [ -f "$WINEPREFIX/.tolva-ready" ]; then
    exit 0
fi
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null 2>&1
wineserver -w
touch "$WINEPREFIX/.tolva-ready"
