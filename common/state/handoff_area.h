// The handoff area in the launcher's segment, and where the rest of what the
// programs keep there lies. The layout is fixed by byte offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/launcher_link.h"

constexpr size_t HANDOFF_AREA_OFFSET = launcher_link::HANDOFF_OFFSET;  // 180h
// The SharedState block that shared_state_offset names.
constexpr size_t SHARED_STATE_BYTES = 473;
constexpr int PROGRAM_PATH_BYTES = 192;
constexpr int NEXT_PROGRAM_BYTES = 78;
constexpr int TAIL_TEXT_BYTES = 127;
constexpr int TAIL_MAX_CHARS = 126;  // the text before its CR

struct HandoffArea {
  char signature[4] = {};                      // 180h: "TOVA", no terminator
  uint8_t reserved_184[4] = {};                // 184h
  le::U16 shared_state_offset;                 // 188h: SharedState in the segment
  le::U16 reserved_18a;                        // 18Ah: read with the offset, not used
  uint8_t handoff_marker = 0;                  // 18Ch: 2 = a request; a restart sees non-zero
  uint8_t request_kind = 0;                    // 18Dh: REQUEST_*
  uint8_t exit_code = 0;                       // 18Eh: of the command the launcher ran last
  uint8_t reserved_18f = 0;                    // 18Fh
  char program_path[PROGRAM_PATH_BYTES] = {};  // 190h: kind 0
  char next_program[NEXT_PROGRAM_BYTES] = {};  // 250h: kind 2
  uint8_t tail_length = 0;                     // 29Eh: without the CR
  char tail_text[TAIL_TEXT_BYTES] = {};        // 29Fh: text and CR
};
static_assert(alignof(HandoffArea) == 1);
static_assert(sizeof(HandoffArea) == 0x31E - 0x180);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, signature) == 0x180);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, reserved_184) == 0x184);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, shared_state_offset) == 0x188);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, reserved_18a) == 0x18A);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, handoff_marker) == 0x18C);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, request_kind) == 0x18D);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, exit_code) == 0x18E);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, reserved_18f) == 0x18F);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, program_path) == 0x190);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, next_program) == 0x250);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, tail_length) == 0x29E);
static_assert(HANDOFF_AREA_OFFSET + offsetof(HandoffArea, tail_text) == 0x29F);

// request_kind
constexpr uint8_t REQUEST_PROGRAM = 0;      // program_path with the tail
constexpr uint8_t REQUEST_INTERPRETER = 1;  // the command interpreter with the tail
constexpr uint8_t REQUEST_SWITCH = 2;       // next_program instead of the requester

// handoff_marker
constexpr uint8_t MARKER_FIRST_START = 0;
constexpr uint8_t MARKER_RESTARTED = 1;  // the launcher's, after carrying out a request
constexpr uint8_t MARKER_REQUEST = 2;

// The programs' other room in the segment, above the handoff area: the
// 473-byte SharedState, and the record of the work-data store's last save
// (where it went, with what table sizes), so that a restore finds the
// temporary file whatever the current directory has become and can tell a
// stream that does not belong to it.
constexpr uint16_t SHARED_STATE_SEGMENT_OFFSET = 0x0400;
constexpr uint16_t STORE_RECORD_SEGMENT_OFFSET = 0x0600;
constexpr size_t STORE_RECORD_BYTES = 128;
static_assert(HANDOFF_AREA_OFFSET + sizeof(HandoffArea) <= SHARED_STATE_SEGMENT_OFFSET);
static_assert(SHARED_STATE_SEGMENT_OFFSET + 473 <= STORE_RECORD_SEGMENT_OFFSET);
static_assert(STORE_RECORD_SEGMENT_OFFSET + STORE_RECORD_BYTES <=
              launcher_link::WORKING_DIR_OFFSET);

inline HandoffArea* handoff_area_of(uint8_t* segment) {
  return reinterpret_cast<HandoffArea*>(segment + HANDOFF_AREA_OFFSET);
}
