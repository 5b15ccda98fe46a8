#include "hookengine/x64_decoder.h"

namespace tamrisk::hookengine {
namespace {

// Operand layout of an opcode, as flags.
constexpr uint16_t kModrm = 1 << 0;
constexpr uint16_t kImm8 = 1 << 1;
constexpr uint16_t kImm16 = 1 << 2;
constexpr uint16_t kImmZ = 1 << 3;      // 16 bits with a 66 prefix (and no REX.W), else 32
constexpr uint16_t kImmV = 1 << 4;      // like kImmZ, but 64 bits with REX.W (mov reg, imm64)
constexpr uint16_t kMoffs = 1 << 5;     // 64-bit absolute address, 32 with a 67 prefix
constexpr uint16_t kRel8 = 1 << 6;
constexpr uint16_t kRel32 = 1 << 7;
constexpr uint16_t kInvalid = 1 << 8;
constexpr uint16_t kUnsupported = 1 << 9;
constexpr uint16_t kEnds = 1 << 10;     // unconditional transfer
constexpr uint16_t kForceReg = 1 << 11; // ModRM.mod is ignored: always a register operand (mov cr/dr)
constexpr uint16_t kGroup = 1 << 12;    // operands depend on ModRM.reg: resolved in ApplyGroup

uint16_t OneByteLayout(uint8_t op) {
  if (op < 0x40) {
    const uint8_t low = op & 7;
    if (low < 4) return kModrm;
    if (low == 4) return kImm8;
    if (low == 5) return kImmZ;
    // 06/07/0E/16/17/1E/1F: push/pop of segments, invalid in 64-bit mode.
    // 27/2F/37/3F: decimal adjust, invalid in 64-bit mode. 0F and prefixes are handled earlier.
    return kInvalid;
  }
  if (op < 0x60) return 0;  // push/pop reg (40..4F are REX and never reach here)
  if (op >= 0x70 && op <= 0x7F) return kRel8;
  if (op >= 0x84 && op <= 0x8B) return kModrm;
  if (op >= 0x90 && op <= 0x99) return 0;
  if (op >= 0xB0 && op <= 0xB7) return kImm8;
  if (op >= 0xB8 && op <= 0xBF) return kImmV;
  if (op >= 0xD8 && op <= 0xDF) return kModrm | kGroup;  // x87: the rows have holes
  switch (op) {
    case 0x60: case 0x61: case 0x82: case 0x9A: case 0xCE:
    case 0xD4: case 0xD5: case 0xD6: case 0xEA:
      return kInvalid;
    case 0x63: return kModrm;
    case 0x68: return kImmZ;
    case 0x69: return kModrm | kImmZ;
    case 0x6A: return kImm8;
    case 0x6B: return kModrm | kImm8;
    case 0x6C: case 0x6D: case 0x6E: case 0x6F: return 0;
    case 0x80: return kModrm | kImm8;
    case 0x81: return kModrm | kImmZ;
    case 0x83: return kModrm | kImm8;
    case 0x8C: case 0x8D: case 0x8E: return kModrm | kGroup;  // mov r/m, sreg; lea; mov sreg, r/m
    case 0x8F: return kModrm | kGroup;  // pop r/m; other reg values are XOP
    case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0x9F: return 0;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: return kMoffs;
    case 0xA4: case 0xA5: case 0xA6: case 0xA7: return 0;
    case 0xA8: return kImm8;
    case 0xA9: return kImmZ;
    case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: return 0;
    case 0xC0: case 0xC1: return kModrm | kImm8;
    case 0xC2: return kImm16 | kEnds;
    case 0xC3: return kEnds;
    case 0xC6: case 0xC7: return kModrm | kGroup;
    case 0xC8: return kImm16 | kImm8;  // enter
    case 0xC9: return 0;
    case 0xCA: return kImm16 | kEnds;
    case 0xCB: return kEnds;
    case 0xCC: return 0;
    case 0xCD: return kImm8;
    case 0xCF: return kEnds;
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: return kModrm;
    case 0xD7: return 0;
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: return kRel8;
    case 0xE4: case 0xE5: case 0xE6: case 0xE7: return kImm8;
    case 0xE8: return kRel32;
    case 0xE9: return kRel32 | kEnds;
    case 0xEB: return kRel8 | kEnds;
    case 0xEC: case 0xED: case 0xEE: case 0xEF: return 0;
    case 0xF1: case 0xF4: case 0xF5: return 0;
    case 0xF6: case 0xF7: return kModrm | kGroup;
    case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: return 0;
    case 0xFE: case 0xFF: return kModrm | kGroup;
    default: return kInvalid;
  }
}

uint16_t TwoByteLayout(uint8_t op) {
  if (op >= 0x10 && op <= 0x1F) return kModrm;
  if (op >= 0x20 && op <= 0x23) return kModrm | kForceReg;
  if (op >= 0x28 && op <= 0x2F) return kModrm;
  if (op >= 0x40 && op <= 0x6F) return kModrm;
  if (op >= 0x70 && op <= 0x73) return kModrm | kImm8;
  if (op >= 0x80 && op <= 0x8F) return kRel32;
  if (op >= 0x90 && op <= 0x9F) return kModrm;
  if (op >= 0xC8 && op <= 0xCF) return 0;  // bswap
  if (op >= 0xD0) return kModrm;
  switch (op) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x0D: return kModrm;
    case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0B: case 0x0E: return 0;
    case 0x0F: return kUnsupported;  // 3DNow!
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x37: return 0;
    case 0x74: case 0x75: case 0x76: return kModrm;
    case 0x77: return 0;
    case 0x78: case 0x79: return kModrm | kGroup;  // vmread/vmwrite; SSE4a forms refused
    case 0x7C: case 0x7D: case 0x7E: case 0x7F: return kModrm;
    case 0xA0: case 0xA1: case 0xA2: return 0;
    case 0xA3: case 0xA5: case 0xAB: case 0xAD: case 0xAE: case 0xAF: return kModrm;
    case 0xA4: case 0xAC: return kModrm | kImm8;
    case 0xA8: case 0xA9: case 0xAA: return 0;
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
    case 0xB9: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
      return kModrm;
    case 0xB8: return kModrm | kGroup;  // popcnt needs F3
    case 0xBA: return kModrm | kImm8;
    case 0xC0: case 0xC1: case 0xC3: case 0xC7: return kModrm;
    case 0xC2: case 0xC4: case 0xC5: case 0xC6: return kModrm | kImm8;
    default: return kInvalid;  // 04, 0A, 0C, 24..27, 36, 39, 3B..3F, 7A, 7B, A6, A7
  }
}

// Opcodes that VEX/EVEX define in map 1 (AVX, AVX-512, mask registers); the
// rest of the map is left to encodings this decoder does not know (KNC branches among them).
bool VexMap1Defined(uint8_t op) {
  return (op >= 0x10 && op <= 0x17) || (op >= 0x28 && op <= 0x2F) || (op >= 0x41 && op <= 0x4B) ||
         (op >= 0x50 && op <= 0x7F) || (op >= 0x90 && op <= 0x93) || op == 0x98 || op == 0x99 || op == 0xAE ||
         (op >= 0xC2 && op <= 0xC6) || op >= 0xD0;
}

// Opcodes of VEX/EVEX map 1 that carry an 8-bit immediate.
bool VexMap1HasImm8(uint8_t op) {
  return (op >= 0x70 && op <= 0x73) || op == 0xC2 || (op >= 0xC4 && op <= 0xC6);
}

// x87 escapes D8..DF. Register forms (mod 11) that exist, one bit per ModRM
// byte C0..FF (bit 0 is C0), the undocumented aliases (fstp1, fxch4, feni, ...) included.
constexpr uint64_t kX87RegisterForms[8] = {
    0xFFFF'FFFF'FFFF'FFFF,  // D8
    0xFFFF'7F33'FF01'FFFF,  // D9: no D1..D7, E2, E3, E6, E7, EF
    0x0000'0200'FFFF'FFFF,  // DA: fcmov and fucompp (E9) only
    0x00FF'FF1F'FFFF'FFFF,  // DB: no E5..E7, F8..FF
    0xFFFF'FFFF'FFFF'FFFF,  // DC
    0x0000'FFFF'FFFF'FFFF,  // DD: no F0..FF
    0xFFFF'FFFF'02FF'FFFF,  // DE: of D8..DF only fcompp (D9)
    0x00FF'FF01'FFFF'FFFF,  // DF: no E1..E7, F8..FF
};
// Memory forms that exist, one bit per ModRM.reg value.
constexpr uint8_t kX87MemoryForms[8] = {
    0b1111'1111, 0b1111'1101, 0b1111'1111, 0b1010'1111,  // D9 /1, DB /4, DB /6 undefined
    0b1111'1111, 0b1101'1111, 0b1111'1111, 0b1111'1111,  // DD /5 undefined
};

bool X87FormExists(uint8_t op, uint8_t modrm) {
  const uint8_t row = op - 0xD8;
  if ((modrm >> 6) == 3) return ((kX87RegisterForms[row] >> (modrm & 0x3F)) & 1) != 0;
  return ((kX87MemoryForms[row] >> ((modrm >> 3) & 7)) & 1) != 0;
}

// The read-modify-write instructions that may carry a LOCK prefix, and then
// only with a memory destination: one bit per ModRM.reg value (group member)
// that allows it, 0 for an opcode that never does. LOCK on mov to/from cr0
// (0F 20/22), which AMD reads as cr8, is refused with the rest.
uint8_t LockableMembers(uint8_t map, uint8_t op) {
  constexpr uint8_t kAll = 0b1111'1111;
  if (map == 0) {
    switch (op) {
      case 0x00: case 0x01: case 0x08: case 0x09: case 0x10: case 0x11: case 0x18: case 0x19:
      case 0x20: case 0x21: case 0x28: case 0x29: case 0x30: case 0x31:  // add/or/adc/sbb/and/sub/xor r/m, reg
      case 0x86: case 0x87:                                                // xchg r/m, reg
        return kAll;
      case 0x80: case 0x81: case 0x83: return 0b0111'1111;  // group 1 but cmp
      case 0xF6: case 0xF7: return 0b0000'1100;             // not, neg
      case 0xFE: case 0xFF: return 0b0000'0011;             // inc, dec
    }
  } else if (map == 1) {
    switch (op) {
      case 0xAB: case 0xB3: case 0xBB:  // bts, btr, btc r/m, reg
      case 0xB0: case 0xB1:             // cmpxchg
      case 0xC0: case 0xC1:             // xadd
        return kAll;
      case 0xBA: return 0b1110'0000;  // bts, btr, btc r/m, imm8 (not bt)
      case 0xC7: return 0b0000'0010;  // cmpxchg8b, cmpxchg16b
    }
  }
  return 0;
}

bool LockAllowed(const DecodedInstruction& out) {
  if (!out.has_modrm || (out.modrm >> 6) == 3) return false;
  return ((LockableMembers(out.map, out.opcode) >> ((out.modrm >> 3) & 7)) & 1) != 0;
}

struct Prefixes {
  bool operand_size = false;  // 66
  bool address_size = false;  // 67
  bool rep = false;           // F3
  bool repne = false;         // F2
  bool lock = false;          // F0
  uint8_t rex = 0;
  bool rex_w() const { return (rex & 0x08) != 0; }
};

class Reader {
 public:
  Reader(const uint8_t* code, size_t available, DecodedInstruction& out)
      : code_(code), available_(available), out_(out) {}

  // Makes `count` more bytes available at the cursor; false sets the status.
  bool Need(size_t count) {
    if (pos_ + count > kMaxInstructionLength) return Fail(DecodeStatus::kTooLong);
    if (pos_ + count > available_) return Fail(DecodeStatus::kTruncated);
    return true;
  }
  uint8_t Peek(size_t ahead = 0) const { return code_[pos_ + ahead]; }
  uint8_t Take() { return code_[pos_++]; }
  void Skip(size_t count) { pos_ += count; }
  size_t pos() const { return pos_; }
  bool Fail(DecodeStatus status) {
    out_.status = status;
    return false;
  }

 private:
  const uint8_t* code_;
  size_t available_;
  DecodedInstruction& out_;
  size_t pos_ = 0;
};

bool ReadPrefixes(Reader& in, Prefixes& prefixes) {
  for (;;) {
    if (!in.Need(1)) return false;
    const uint8_t byte = in.Peek();
    if (byte >= 0x40 && byte <= 0x4F) {
      prefixes.rex = byte;
      in.Skip(1);
      continue;
    }
    switch (byte) {
      case 0x66: prefixes.operand_size = true; break;
      case 0x67: prefixes.address_size = true; break;
      case 0xF3: prefixes.rep = true; break;
      case 0xF2: prefixes.repne = true; break;
      case 0xF0: prefixes.lock = true; break;
      case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65: break;
      default: return true;
    }
    prefixes.rex = 0;  // a REX prefix counts only right before the opcode
    in.Skip(1);
  }
}

// ModRM, SIB and displacement. Records where a displacement sits.
bool ReadModrm(Reader& in, bool force_register, DecodedInstruction& out) {
  if (!in.Need(1)) return false;
  out.has_modrm = true;
  out.modrm = in.Take();
  const uint8_t mod = out.modrm >> 6;
  const uint8_t rm = out.modrm & 7;
  if (force_register || mod == 3) return true;
  size_t disp = 0;
  if (rm == 4) {
    if (!in.Need(1)) return false;
    const uint8_t sib = in.Take();
    if (mod == 0 && (sib & 7) == 5) disp = 4;
  } else if (mod == 0 && rm == 5) {
    disp = 4;
    out.rip_relative = true;
  }
  if (mod == 1) disp = 1;
  if (mod == 2) disp = 4;
  if (disp == 0) return true;
  if (!in.Need(disp)) return false;
  out.disp_offset = static_cast<uint8_t>(in.pos());
  out.disp_size = static_cast<uint8_t>(disp);
  in.Skip(disp);
  return true;
}

// Resolves the opcodes whose operands depend on ModRM.reg (or on a mandatory prefix).
uint16_t ApplyGroup(uint8_t map, uint8_t op, uint8_t modrm, const Prefixes& prefixes, uint16_t layout) {
  const uint8_t reg = (modrm >> 3) & 7;
  layout &= static_cast<uint16_t>(~kGroup);
  if (map == 0) {
    if (op >= 0xD8 && op <= 0xDF) return X87FormExists(op, modrm) ? layout : kInvalid;
    switch (op) {
      case 0x8C: return reg < 6 ? layout : kInvalid;              // six segment registers
      case 0x8D: return (modrm >> 6) != 3 ? layout : kInvalid;    // lea needs a memory operand
      case 0x8E: return reg < 6 && reg != 1 ? layout : kInvalid;  // cs cannot be loaded
      case 0x8F: return reg == 0 ? layout : kUnsupported;  // XOP otherwise
      case 0xC6:
        if (reg == 0 || modrm == 0xF8) return layout | kImm8;  // mov r/m8, imm8; xabort imm8
        return kInvalid;
      case 0xC7:
        if (reg == 0) return layout | kImmZ;
        if (modrm == 0xF8) return layout | kRel32;  // xbegin
        return kInvalid;
      case 0xF6: return reg < 2 ? (layout | kImm8) : layout;
      case 0xF7: return reg < 2 ? (layout | kImmZ) : layout;
      case 0xFE: return reg < 2 ? layout : kInvalid;
      case 0xFF:
        if (reg == 7) return kInvalid;
        if (reg == 4 || reg == 5) return layout | kEnds;
        return layout;
    }
  } else if (map == 1) {
    switch (op) {
      case 0x78: case 0x79:
        return (prefixes.operand_size || prefixes.repne) ? kUnsupported : layout;  // SSE4a extrq/insertq
      case 0xB8: return prefixes.rep ? layout : kInvalid;  // popcnt; jmpe otherwise
    }
  }
  return layout;
}

size_t ImmediateSize(uint16_t layout, const Prefixes& prefixes) {
  size_t size = 0;
  if (layout & kImm8) size += 1;
  if (layout & kImm16) size += 2;
  if (layout & kImmZ) size += (prefixes.operand_size && !prefixes.rex_w()) ? 2 : 4;
  if (layout & kImmV) size += prefixes.rex_w() ? 8 : (prefixes.operand_size ? 2 : 4);
  if (layout & kMoffs) size += prefixes.address_size ? 4 : 8;
  return size;
}

BranchKind BranchOf(uint8_t map, uint8_t op, uint16_t layout) {
  if (map == 1) return BranchKind::kCondRel32;
  if (op == 0xC7) return BranchKind::kTransactionRel;
  if (op == 0xE8) return BranchKind::kCallRel32;
  if (op == 0xE9) return BranchKind::kJumpRel32;
  if (op == 0xEB) return BranchKind::kJumpRel8;
  if (op >= 0xE0 && op <= 0xE3) return BranchKind::kLoopRel8;
  return (layout & kRel8) ? BranchKind::kCondRel8 : BranchKind::kNone;
}

// Operands after the opcode byte: ModRM, immediates, relative displacements.
bool ReadOperands(Reader& in, uint16_t layout, const Prefixes& prefixes, DecodedInstruction& out) {
  if (layout & kInvalid) return in.Fail(DecodeStatus::kInvalid);
  if (layout & kUnsupported) return in.Fail(DecodeStatus::kUnsupported);
  if (layout & kModrm) {
    if (!ReadModrm(in, (layout & kForceReg) != 0, out)) return false;
    if (layout & kGroup) {
      layout = ApplyGroup(out.map, out.opcode, out.modrm, prefixes, layout);
      if (layout & kInvalid) return in.Fail(DecodeStatus::kInvalid);
      if (layout & kUnsupported) return in.Fail(DecodeStatus::kUnsupported);
    }
  }
  if (prefixes.lock && !LockAllowed(out)) return in.Fail(DecodeStatus::kInvalid);
  if (layout & (kRel8 | kRel32)) {
    // With a 66 prefix, Intel and AMD disagree on the size of a near branch.
    if ((layout & kRel32) && prefixes.operand_size) return in.Fail(DecodeStatus::kUnsupported);
    const size_t size = (layout & kRel8) ? 1 : 4;
    if (!in.Need(size)) return false;
    out.branch = BranchOf(out.map, out.opcode, layout);
    out.rel_offset = static_cast<uint8_t>(in.pos());
    out.rel_size = static_cast<uint8_t>(size);
    in.Skip(size);
  }
  const size_t imm = ImmediateSize(layout, prefixes);
  if (imm > 0) {
    if (!in.Need(imm)) return false;
    out.imm_offset = static_cast<uint8_t>(in.pos());
    out.imm_size = static_cast<uint8_t>(imm);
    in.Skip(imm);
  }
  out.ends_flow = (layout & kEnds) != 0;
  return true;
}

// VEX (C4, C5) and EVEX (62): in 64-bit mode these bytes are always such prefixes.
bool ReadVectorPrefixed(Reader& in, const Prefixes& prefixes, DecodedInstruction& out) {
  if (prefixes.operand_size || prefixes.rep || prefixes.repne || prefixes.lock || prefixes.rex != 0)
    return in.Fail(DecodeStatus::kInvalid);
  const uint8_t lead = in.Peek();
  uint8_t map = 1;
  if (lead == 0xC5) {
    if (!in.Need(3)) return false;
    in.Skip(2);
  } else if (lead == 0xC4) {
    if (!in.Need(4)) return false;
    map = in.Peek(1) & 0x1F;
    in.Skip(3);
  } else {
    if (!in.Need(5)) return false;
    const uint8_t p0 = in.Peek(1);
    const uint8_t p1 = in.Peek(2);
    if ((p0 & 0x08) != 0 || (p1 & 0x04) == 0) return in.Fail(DecodeStatus::kInvalid);
    map = p0 & 0x07;
    in.Skip(4);
  }
  if (map < 1 || map > 3) return in.Fail(DecodeStatus::kUnsupported);
  out.map = map;
  out.opcode = in.Take();
  if (map == 1 && !VexMap1Defined(out.opcode)) return in.Fail(DecodeStatus::kUnsupported);
  if (lead != 0x62 && map == 1 && out.opcode == 0x77) return true;  // vzeroupper / vzeroall
  uint16_t layout = kModrm;
  if (map == 3 || (map == 1 && VexMap1HasImm8(out.opcode))) layout |= kImm8;
  // Vector encodings carry no operand-size immediates, so no prefix state matters below.
  return ReadOperands(in, layout, Prefixes{}, out);
}

}  // namespace

DecodedInstruction DecodeInstruction(const uint8_t* code, size_t available) {
  DecodedInstruction out;
  Reader in(code, available, out);
  Prefixes prefixes;
  if (!ReadPrefixes(in, prefixes)) return out;
  out.opcode_offset = static_cast<uint8_t>(in.pos());
  const uint8_t first = in.Peek();
  bool decoded = false;
  if (first == 0xC4 || first == 0xC5 || first == 0x62) {
    decoded = ReadVectorPrefixed(in, prefixes, out);
  } else if (first == 0x0F) {
    if (!in.Need(2)) return out;
    in.Skip(1);
    const uint8_t second = in.Take();
    if (second == 0x38 || second == 0x3A) {
      if (!in.Need(1)) return out;
      out.map = second == 0x38 ? 2 : 3;
      out.opcode = in.Take();
      decoded = ReadOperands(in, second == 0x38 ? kModrm : (kModrm | kImm8), prefixes, out);
    } else {
      out.map = 1;
      out.opcode = second;
      uint16_t layout = TwoByteLayout(second);
      decoded = ReadOperands(in, layout, prefixes, out);
    }
  } else {
    in.Skip(1);
    out.map = 0;
    out.opcode = first;
    decoded = ReadOperands(in, OneByteLayout(first), prefixes, out);
  }
  if (!decoded) return out;
  out.status = DecodeStatus::kOk;
  out.length = static_cast<uint8_t>(in.pos());
  return out;
}

const char* DecodeStatusName(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk: return "ok";
    case DecodeStatus::kTruncated: return "truncated";
    case DecodeStatus::kTooLong: return "longer than 15 bytes";
    case DecodeStatus::kInvalid: return "invalid in 64-bit mode";
    case DecodeStatus::kUnsupported: return "unsupported encoding";
  }
  return "unknown";
}

}  // namespace tamrisk::hookengine
