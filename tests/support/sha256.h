#ifndef TESTS_SUPPORT_SHA256_H
#define TESTS_SUPPORT_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 of a byte block as 64 lowercase hex digits.
std::string Sha256Hex(const void* data, size_t bytes);

#endif
