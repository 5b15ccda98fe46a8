#include "host/guard_code.h"

#include "host/code_writer.h"

namespace tamrisk {

bool EncodeGuardStub(std::uint8_t* cell, std::uint64_t cellAddress, std::uint64_t header, std::uint64_t table) {
  CodeWriter code(cell, cellAddress);
  code.Bytes({0x51, 0x52, 0x41, 0x50, 0x41, 0x51, 0x41, 0x52});  // push rcx, rdx, r8, r9, r10
  code.Bytes({0x48, 0x83, 0xEC, 0x60});                          // sub rsp, 0x60
  for (std::uint8_t slot : {0x44, 0x4C, 0x54, 0x5C}) {           // movdqu [rsp+0x20+16n], xmmN
    code.Bytes({0xF3, 0x0F, 0x7F, slot, 0x24, static_cast<std::uint8_t>(0x20 + 0x10 * ((slot - 0x44) / 8))});
  }
  code.Bytes({0x49, 0x89, 0xC8});                                // mov r8, rcx
  code.Bytes({0x44, 0x89, 0xD1});                                // mov ecx, r10d
  code.Bytes({0x48, 0x8B, 0x94, 0x24, 0x88, 0x00, 0x00, 0x00});  // mov rdx, [rsp+0x88]
  code.Rel32({0xFF, 0x15}, header + kGuardObserverOffset);       // call [observer]
  for (std::uint8_t slot : {0x44, 0x4C, 0x54, 0x5C}) {           // movdqu xmmN, [rsp+0x20+16n]
    code.Bytes({0xF3, 0x0F, 0x6F, slot, 0x24, static_cast<std::uint8_t>(0x20 + 0x10 * ((slot - 0x44) / 8))});
  }
  code.Bytes({0x48, 0x83, 0xC4, 0x60});                          // add rsp, 0x60
  code.Bytes({0x41, 0x5A, 0x41, 0x59, 0x41, 0x58, 0x5A, 0x59});  // pop r10, r9, r8, rdx, rcx
  code.Rel32({0x4C, 0x8D, 0x1D}, table);                         // lea r11, [table]
  code.Bytes({0x43, 0xFF, 0x24, 0xD3});                          // jmp [r11 + r10*8]
  return code.fits() && code.length() == kGuardStubLength;
}

bool EncodeGuardThunk(std::uint8_t* cell, std::uint64_t cellAddress, std::uint32_t index, std::uint64_t header,
                      std::uint64_t table, std::uint64_t stub) {
  CodeWriter code(cell, cellAddress);
  code.Rel32({0x0F, 0xB6, 0x05}, header + kGuardEnabledOffset);             // movzx eax, byte [enabled]
  code.Bytes({0x85, 0xC0});                                                 // test eax, eax
  code.Bytes({0x74, 0x1D});                                                 // je original
  code.Bytes({0x65, 0x44, 0x8B, 0x1C, 0x25, 0x48, 0x00, 0x00, 0x00});       // mov r11d, gs:[0x48] (thread id)
  code.Rel32({0x44, 0x3B, 0x1D}, header + kGuardOwnerOffset);               // cmp r11d, [owner]
  code.Bytes({0x75, 0x0B});                                                 // jne original
  code.Bytes({0x41, 0xBA});                                                 // mov r10d, index
  code.U32(index);
  code.Rel32({0xE9}, stub);                                                 // jmp stub
  code.Rel32({0xFF, 0x25}, table + 8ull * index);                           // original: jmp [table + 8*index]
  return code.fits() && code.length() == kGuardThunkLength;
}

}  // namespace tamrisk
