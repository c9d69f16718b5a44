// Framework internals of bbm/ (not for scheme files).
#pragma once

// The framework's source file, named by every error it raises (with a line
// of that file).
inline constexpr const char* BBM_FILE = "bbm/BadBlockMgr.cpp";
