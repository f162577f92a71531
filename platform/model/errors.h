// Error codes the console's system software returns for bad arguments.
#pragma once

namespace psp {

// Generic errors.
constexpr int kErrorInvalidPointer = (int)0x80000103;
constexpr int kErrorInvalidSize = (int)0x80000104;
constexpr int kErrorInvalidMode = (int)0x80000107;
constexpr int kErrorInvalidFormat = (int)0x80000108;

// Thread manager errors.
constexpr int kErrorNoMemory = (int)0x80020190;
constexpr int kErrorIllegalEntry = (int)0x80020192;
constexpr int kErrorIllegalPriority = (int)0x80020193;
constexpr int kErrorIllegalStackSize = (int)0x80020194;
constexpr int kErrorIllegalThread = (int)0x80020198;
constexpr int kErrorUnknownThread = (int)0x800201A4;
constexpr int kErrorUnknownCallback = (int)0x800201A5;
constexpr int kErrorNotDormant = (int)0x800201A6;
constexpr int kErrorIllegalArgument = (int)0x800200D2;

}  // namespace psp
