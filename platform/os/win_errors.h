#pragma once
// The Windows error codes that the stand-in calls of this folder return, with their Windows
// values, so code ported from there compares against the names it knows.
constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_INVALID_DATA = 13;
constexpr long ERROR_WRITE_FAULT = 29;
constexpr long ERROR_BROKEN_PIPE = 109;
constexpr long ERROR_SEM_TIMEOUT = 121;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_BAD_PATHNAME = 161;
constexpr long ERROR_NO_DATA = 232;
constexpr long ERROR_PIPE_NOT_CONNECTED = 233;
constexpr long ERROR_MORE_DATA = 234;
constexpr long ERROR_NO_MORE_ITEMS = 259;
constexpr long ERROR_REGISTRY_IO_FAILED = 1016;
constexpr long ERROR_KEY_DELETED = 1018;
constexpr long ERROR_MOD_NOT_FOUND = 126;
constexpr long ERROR_PROC_NOT_FOUND = 127;
