// The writer's host API as the tool's portable part names it: TolvaWriter.dll's header on
// Windows, libtolvawriter's on Linux. Both give the job report the same fields in the same
// order and the statuses the same codes; only the status names differ.
#pragma once
#if defined(_WIN32)
#include <windows.h>

#include "TolvaWriter.h"

constexpr int kStatusFailed = STATUS_FAILED;
constexpr int kStatusSucceeded = STATUS_SUCCEEDED;
constexpr int kStatusNotice = STATUS_NOTICE;
// The DLL looks a plain boot loader or writer name up in its own folders.
constexpr bool kWriterFindsPlainNames = true;
// What the report's errorCode is, in the tool's lines.
constexpr char kErrorCodeName[] = "Windows error";
#else
#include "tolvawriter.h"

constexpr int kStatusFailed = TOLVA_STATUS_FAILED;
constexpr int kStatusSucceeded = TOLVA_STATUS_SUCCEEDED;
constexpr int kStatusNotice = TOLVA_STATUS_NOTICE;
// The library takes every name as a path: the tool hands it the file it looked up.
constexpr bool kWriterFindsPlainNames = false;
constexpr char kErrorCodeName[] = "error";
#endif
