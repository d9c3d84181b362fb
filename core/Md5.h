// The MD5 digest (RFC 1321): the thumbnail cache names its files by it.
#pragma once

#include <string>

// The 32 lower-case hex digits of the MD5 digest of the bytes.
std::string md5Hex(const std::string& bytes);
