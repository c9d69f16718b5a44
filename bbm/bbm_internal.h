// Framework internals shared by the files of bbm/ (not for scheme files).
#pragma once

// The framework is one source as far as the operator's error texts go: every
// error it raises names the framework's main file.
inline constexpr const char* BBM_FILE = "bbm/BadBlockMgr.cpp";
