// The console listener: an optional resident program that receives an echo
// of the root window's text (INT 2Fh with AX = 515Ah, and the fast console
// output INT 29h). On the host it is the FIFO or Unix socket that
// TOVA_LISTENER names; without it the listener is absent.
#pragma once

#include <cstdint>

namespace listener {

// Request codes in BX.
constexpr uint16_t QUERY = 0xFFFF;  // AX = 0 on return when present
constexpr uint16_t ECHO_END = 0;
constexpr uint16_t ECHO_BEGIN = 1;
constexpr uint16_t ATTACH = 3;
constexpr uint16_t DETACH = 4;

// INT 2Fh with AX = 515Ah and the given BX; returns AX.
uint16_t call(uint16_t bx);
// INT 29h: one byte of the echo.
void put_byte(uint8_t b);

}  // namespace listener
