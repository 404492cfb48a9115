/*
 * Executes 6809 instructions one at a time on a plain Machine record, as a simple model that other
 * code can be compared with. step reads the opcode and any prefix, asks mode_of for the operand
 * form, refuses what it does not model before changing anything, then dispatches to
 * accumulator_row, unary or its own switch. Operand bytes are consumed through next and next16, so
 * PC must stand on the first operand byte when a helper computes an address. Cycles build up in
 * pieces: a base from the instruction, extras from indexed, and one for each byte pushed or
 * pulled. All state lives in the Machine passed in, and irq is a separate entry the caller uses
 * between steps.
 */
#include "reference_6809.h"

namespace ref6809 {
namespace {

// Bit positions within CC. E records that a full register frame was stacked, which RTI later reads
// to decide how much to pull.
constexpr uint8_t E = 0x80, F = 0x40, H = 0x20, I = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

uint8_t rd(Machine &m, uint16_t a) { return m.mem[a]; }
// Words are big-endian, and the second address wraps at 16 bits: a read at 0xFFFF takes its low
// byte from 0x0000.
uint16_t rd16(Machine &m, uint16_t a) { return uint16_t(m.mem[a] << 8 | m.mem[uint16_t(a + 1)]); }
// Stores made by instructions go through here so that their addresses land in m.written in order.
// Nothing in this code empties that list, so a caller interested in one step has to clear it
// beforehand.
void wr(Machine &m, uint16_t a, uint8_t v)
{
    m.mem[a] = v;
    m.written.push_back(a);
}
void wr16(Machine &m, uint16_t a, uint16_t v)
{
    wr(m, a, uint8_t(v >> 8));
    wr(m, uint16_t(a + 1), uint8_t(v));
}
uint8_t next(Machine &m) { return rd(m, m.pc++); }
uint16_t next16(Machine &m)
{
    const uint16_t v = rd16(m, m.pc);
    m.pc += 2;
    return v;
}

void flag(Machine &m, uint8_t f, bool on) { m.cc = on ? uint8_t(m.cc | f) : uint8_t(m.cc & ~f); }
bool has(const Machine &m, uint8_t f) { return m.cc & f; }
void nz8(Machine &m, uint8_t r)
{
    flag(m, N, r & 0x80);
    flag(m, Z, r == 0);
}
void nz16(Machine &m, uint16_t r)
{
    flag(m, N, r & 0x8000);
    flag(m, Z, r == 0);
}
uint16_t d_of(const Machine &m) { return uint16_t(m.a << 8 | m.b); }
void set_d(Machine &m, uint16_t v)
{
    m.a = uint8_t(v >> 8);
    m.b = uint8_t(v);
}

// Computes in int so that the carry out of bit 7 stays visible in t. V is set when both operands
// share a sign that the result lacks: 0x7F + 0x01 gives 0x80 with V and N set and C clear. This is
// the only arithmetic helper that writes H.
uint8_t add8(Machine &m, uint8_t l, uint8_t r, int carry)
{
    const int t = l + r + carry;
    flag(m, H, (l & 0xF) + (r & 0xF) + carry > 0xF);
    flag(m, V, ~(l ^ r) & (l ^ t) & 0x80);
    flag(m, C, t > 0xFF);
    nz8(m, uint8_t(t));
    return uint8_t(t);
}
// C is the borrow, seen as a negative int result. V needs operands of different signs and a result
// whose sign differs from l: 0x80 - 0x01 gives 0x7F with V set and C clear. H is left as it was,
// and defined_flags masks it out for the 8-bit subtractions.
uint8_t sub8(Machine &m, uint8_t l, uint8_t r, int borrow)
{
    const int t = l - r - borrow;
    flag(m, V, (l ^ r) & (l ^ t) & 0x80);
    flag(m, C, t < 0);
    nz8(m, uint8_t(t));
    return uint8_t(t);
}
uint16_t add16(Machine &m, uint16_t l, uint16_t r)
{
    const int t = l + r;
    flag(m, V, ~(l ^ r) & (l ^ t) & 0x8000);
    flag(m, C, t > 0xFFFF);
    nz16(m, uint16_t(t));
    return uint16_t(t);
}
uint16_t sub16(Machine &m, uint16_t l, uint16_t r)
{
    const int t = l - r;
    flag(m, V, (l ^ r) & (l ^ t) & 0x8000);
    flag(m, C, t < 0);
    nz16(m, uint16_t(t));
    return uint16_t(t);
}

// The pointer drops before the store, so it always rests on the last byte pushed. The cycle
// counted here is why callers with a fixed total subtract the bytes they push.
void push8(Machine &m, uint16_t &sp, uint8_t v)
{
    --sp;
    wr(m, sp, v);
    ++m.cycles;
}
// The low byte goes first so that the word ends up big-endian: with the pointer at 0x8000, pushing
// 0x1234 puts 0x34 at 0x7FFF and 0x12 at 0x7FFE.
void push16(Machine &m, uint16_t &sp, uint16_t v)
{
    push8(m, sp, uint8_t(v));
    push8(m, sp, uint8_t(v >> 8));
}
uint8_t pull8(Machine &m, uint16_t &sp)
{
    ++m.cycles;
    return rd(m, sp++);
}
uint16_t pull16(Machine &m, uint16_t &sp)
{
    // The high byte is pulled in its own statement because C++ does not fix the evaluation order
    // of the operands of |, and two pulls in one expression could swap the bytes.
    const uint8_t hi = pull8(m, sp);
    return uint16_t(hi << 8 | pull8(m, sp));
}

// PSHS/PSHU order: PC, other stack, Y, X, DP, B, A, CC.
void push_regs(Machine &m, bool on_s, uint8_t mask)
{
    // A reference, so each push moves the real stack pointer. Bit 0x40 names the other pointer,
    // since a stack never stores its own.
    uint16_t &sp = on_s ? m.s : m.u;
    if (mask & 0x80) push16(m, sp, m.pc);
    if (mask & 0x40) push16(m, sp, on_s ? m.u : m.s);
    if (mask & 0x20) push16(m, sp, m.y);
    if (mask & 0x10) push16(m, sp, m.x);
    if (mask & 0x08) push8(m, sp, m.dp);
    if (mask & 0x04) push8(m, sp, m.b);
    if (mask & 0x02) push8(m, sp, m.a);
    if (mask & 0x01) push8(m, sp, m.cc);
}
// Mirrors push_regs from the lowest mask bit up, since CC was pushed last and lies at the lowest
// address. Changing the order in one of the two breaks the round trip.
void pull_regs(Machine &m, bool on_s, uint8_t mask)
{
    uint16_t &sp = on_s ? m.s : m.u;
    if (mask & 0x01) m.cc = pull8(m, sp);
    if (mask & 0x02) m.a = pull8(m, sp);
    if (mask & 0x04) m.b = pull8(m, sp);
    if (mask & 0x08) m.dp = pull8(m, sp);
    if (mask & 0x10) m.x = pull16(m, sp);
    if (mask & 0x20) m.y = pull16(m, sp);
    if (mask & 0x40) {
        const uint16_t v = pull16(m, sp);
        (on_s ? m.u : m.s) = v;
    }
    if (mask & 0x80) m.pc = pull16(m, sp);
}

// Stacks the full 12-byte frame and jumps through the vector. E must be set before the push so
// that the stacked CC tells RTI to restore everything, while mask_bits go in after it so that the
// stacked CC keeps the old interrupt masks. The pushes add 12 cycles and callers supply the rest.
void interrupt(Machine &m, uint8_t mask_bits, uint16_t vector)
{
    m.cc |= E;
    push_regs(m, true, 0xFF);
    m.cc |= mask_bits;
    m.pc = rd16(m, vector);
}

uint16_t &index_reg(Machine &m, uint8_t pb)
{
    switch ((pb >> 5) & 3) {
    case 0: return m.x;
    case 1: return m.y;
    case 2: return m.u;
    default: return m.s;
    }
}

// Consumes the postbyte and any offset bytes, returns the effective address and adds only the
// cycles beyond the instruction's base. Postbytes with low nibble 7, A or E have no case here;
// step turns them away through legal_postbyte before calling.
uint16_t indexed(Machine &m)
{
    const uint8_t pb = next(m);
    uint16_t &r = index_reg(m, pb);
    if (!(pb & 0x80)) {
        ++m.cycles;
        // Sign-extends the 5-bit offset: 0x1F becomes 0x0F - 0x10 = -1, 0x10 becomes -16 and 0x0F
        // stays 15.
        return uint16_t(r + ((pb & 0x1F) ^ 0x10) - 0x10);
    }
    uint16_t ea = 0;
    // Register stepping happens here, before any indirection. With X at 0x2000, the form ,X++
    // yields 0x2000 and leaves X at 0x2002, while ,--X yields 0x1FFE and leaves X there.
    switch (pb & 0x0F) {
    case 0x0: ea = r++; m.cycles += 2; break;
    case 0x1: ea = r; r += 2; m.cycles += 3; break;
    case 0x2: ea = --r; m.cycles += 2; break;
    case 0x3: r -= 2; ea = r; m.cycles += 3; break;
    case 0x4: ea = r; break;
    case 0x5: ea = uint16_t(r + int8_t(m.b)); m.cycles += 1; break;
    case 0x6: ea = uint16_t(r + int8_t(m.a)); m.cycles += 1; break;
    case 0x8: ea = uint16_t(r + int8_t(next(m))); m.cycles += 1; break;
    case 0x9: ea = uint16_t(r + next16(m)); m.cycles += 4; break;
    case 0xB: ea = uint16_t(r + d_of(m)); m.cycles += 4; break;
    // The offset is read into a variable first because PC-relative addresses count from the byte
    // after the offset, and next is what moves PC there.
    case 0xC: { const int8_t o = int8_t(next(m)); ea = uint16_t(m.pc + o); m.cycles += 1; break; }
    case 0xD: { const uint16_t o = next16(m); ea = uint16_t(m.pc + o); m.cycles += 5; break; }
    case 0xF: ea = next16(m); m.cycles += 2; break;
    }
    // Indirect forms replace the address with the word stored at it. For an extended indirect
    // postbyte such as 0x9F this brings the extra cost to 2 + 3 = 5 cycles.
    if (pb & 0x10) {
        ea = rd16(m, ea);
        m.cycles += 3;
    }
    return ea;
}

// Effective address for the direct, indexed and extended forms.
uint16_t address(Machine &m, Mode mode)
{
    switch (mode) {
    case Mode::direct: return uint16_t(m.dp << 8 | next(m));
    case Mode::indexed: return indexed(m);
    default: return next16(m);
    }
}

// Conditions come in pairs, the odd number being the negation of the even one below it. Signed
// tests compare N with V, so that an overflowed comparison still orders correctly: 0x80 - 0x01
// leaves N clear and V set, hence "less than".
bool condition(const Machine &m, int n)
{
    const bool c = has(m, C), z = has(m, Z), v = has(m, V), neg = has(m, N);
    switch (n) {
    case 0x0: return true;
    case 0x1: return false;
    case 0x2: return !c && !z;
    case 0x3: return c || z;
    case 0x4: return !c;
    case 0x5: return c;
    case 0x6: return !z;
    case 0x7: return z;
    case 0x8: return !v;
    case 0x9: return v;
    case 0xA: return !neg;
    case 0xB: return neg;
    case 0xC: return neg == v;
    case 0xD: return neg != v;
    case 0xE: return !z && neg == v;
    default: return z || neg != v;
    }
}

// Codes 0 to 5 name 16-bit registers and 8 to 11 name 8-bit ones. get_reg and set_reg send any
// other code to DP through their default, so step checks with this first.
bool register_code(int code) { return code <= 5 || (code >= 8 && code <= 11); }

uint16_t get_reg(const Machine &m, int code)
{
    switch (code) {
    case 0: return d_of(m);
    case 1: return m.x;
    case 2: return m.y;
    case 3: return m.u;
    case 4: return m.s;
    case 5: return m.pc;
    case 8: return m.a;
    case 9: return m.b;
    case 10: return m.cc;
    default: return m.dp;
    }
}
void set_reg(Machine &m, int code, uint16_t v)
{
    switch (code) {
    case 0: set_d(m, v); break;
    case 1: m.x = v; break;
    case 2: m.y = v; break;
    case 3: m.u = v; break;
    case 4: m.s = v; break;
    case 5: m.pc = v; break;
    case 8: m.a = uint8_t(v); break;
    case 9: m.b = uint8_t(v); break;
    case 10: m.cc = uint8_t(v); break;
    default: m.dp = uint8_t(v); break;
    }
}

// Read-modify-write operation n (low nibble of the 0x0n..0x7n rows) on v.
uint8_t unary(Machine &m, int n, uint8_t v)
{
    uint8_t r = v;
    switch (n) {
    // NEG is 0 - v, which makes C set for every v but 0 and V set only for 0x80. It returns at
    // once because sub8 has already set N and Z.
    case 0x0: return sub8(m, 0, v, 0);
    case 0x3: r = uint8_t(~v); flag(m, V, false); flag(m, C, true); break;
    case 0x4: r = v >> 1; flag(m, C, v & 1); break;
    case 0x6: r = uint8_t((has(m, C) ? 0x80 : 0) | v >> 1); flag(m, C, v & 1); break;
    case 0x7: r = uint8_t((v & 0x80) | v >> 1); flag(m, C, v & 1); break;
    case 0x8:
    case 0x9:
        r = uint8_t(v << 1 | (n == 0x9 && has(m, C)));
        // V is bit 7 xor bit 6 of the operand, meaning the shift changed the sign: 0x40 becomes
        // 0x80 with V set.
        flag(m, V, (v ^ (v << 1)) & 0x80);
        flag(m, C, v & 0x80);
        break;
    case 0xA: r = uint8_t(v - 1); flag(m, V, v == 0x80); break;
    case 0xC: r = uint8_t(v + 1); flag(m, V, v == 0x7F); break;
    case 0xD: flag(m, V, false); break;
    case 0xF: r = 0; flag(m, V, false); flag(m, C, false); break;
    }
    nz8(m, r);
    return r;
}

// The accumulator rows 0x80-0xFF of page 1 and their page-2/3 relatives.
void accumulator_row(Machine &m, int page, int op, Mode mode)
{
    const int column = (op >> 4) & 3;  // immediate, direct, indexed, extended
    const int k = op & 0x0F;
    const bool b_side = op & 0x40;
    const bool word_op = k == 0x3 || k >= 0xC;
    if (!word_op) {
        static constexpr int cycles8[4] = {2, 4, 4, 5};
        m.cycles += cycles8[column];
        uint8_t &acc = b_side ? m.b : m.a;
        if (k == 0x7) {
            const uint16_t ea = address(m, mode);
            wr(m, ea, acc);
            nz8(m, acc);
            flag(m, V, false);
            return;
        }
        const uint8_t v = mode == Mode::immediate ? next(m) : rd(m, address(m, mode));
        switch (k) {
        case 0x0: acc = sub8(m, acc, v, 0); break;
        // CMP is a subtraction whose result is dropped, leaving only the flags.
        case 0x1: sub8(m, acc, v, 0); break;
        case 0x2: acc = sub8(m, acc, v, has(m, C)); break;
        case 0x4: acc &= v; nz8(m, acc); flag(m, V, false); break;
        case 0x5: nz8(m, acc & v); flag(m, V, false); break;
        case 0x6: acc = v; nz8(m, acc); flag(m, V, false); break;
        case 0x8: acc ^= v; nz8(m, acc); flag(m, V, false); break;
        case 0x9: acc = add8(m, acc, v, has(m, C)); break;
        case 0xA: acc |= v; nz8(m, acc); flag(m, V, false); break;
        case 0xB: acc = add8(m, acc, v, 0); break;
        }
        return;
    }
    if (!b_side && k == 0xD) {  // JSR (0x8D, BSR, is handled apart)
        static constexpr int jsr[4] = {0, 7, 7, 8};
        m.cycles += jsr[column] - 2;  // the push adds its 2
        // The target is computed before the push, so an address based on S uses the old S, and PC
        // has by then passed the operand and is the return address.
        const uint16_t ea = address(m, mode);
        push16(m, m.s, m.pc);
        m.pc = ea;
        return;
    }
    // On the A half, nibble C is a compare (CMPX, CMPY or CMPS), so it belongs with the arithmetic
    // below. On the B half it is LDD.
    const bool load_store = k >= 0xC && !(k == 0xC && !b_side);
    if (load_store) {
        static constexpr int cycles16[4] = {3, 5, 5, 6};
        m.cycles += cycles16[column] + (page == 2);
        uint16_t *reg = nullptr;
        switch (k) {
        case 0xC: case 0xD: reg = nullptr; break;  // D
        default:
            reg = b_side ? (page == 2 ? &m.s : &m.u) : (page == 2 ? &m.y : &m.x);
        }
        if (k == 0xD || k == 0xF) {
            const uint16_t ea = address(m, mode);  // may step the index register first
            // The register is read only after the address is formed: STX ,X++ with X at 0x2000
            // stores 0x2002 at 0x2000.
            const uint16_t v = reg ? *reg : d_of(m);
            wr16(m, ea, v);
            nz16(m, v);
        } else {
            const uint16_t v = mode == Mode::immediate ? next16(m) : rd16(m, address(m, mode));
            if (reg) *reg = v; else set_d(m, v);
            nz16(m, v);
        }
        flag(m, V, false);
        return;
    }
    // SUBD/ADDD/CMPX on page 1, CMPD/CMPY on page 2, CMPU/CMPS on page 3.
    static constexpr int arith[4] = {4, 6, 6, 7};
    m.cycles += arith[column] + (page != 1);
    const uint16_t v = mode == Mode::immediate ? next16(m) : rd16(m, address(m, mode));
    if (page == 1 && k == 0x3) {
        if (b_side) set_d(m, add16(m, d_of(m), v));
        else set_d(m, sub16(m, d_of(m), v));
        return;
    }
    // Only compares get this far. The page prefix selects the register, and the difference is
    // discarded after setting N, Z, V and C.
    uint16_t l = 0;
    if (page == 1) l = m.x;
    else if (page == 2) l = k == 0x3 ? d_of(m) : m.y;
    else l = k == 0x3 ? m.u : m.s;
    sub16(m, l, v);
}

Mode accumulator_mode(int op)
{
    static constexpr Mode modes[4] = {Mode::immediate, Mode::direct, Mode::indexed, Mode::extended};
    return modes[(op >> 4) & 3];
}

} // namespace

// Classifies an opcode by operand form, with op being the byte after the prefix on pages 2 and 3.
// undefined means that step will refuse it. A second prefix byte also comes out undefined, so
// prefixes do not stack.
Mode mode_of(int page, int op)
{
    if (page == 2 || page == 3) {
        if (op == 0x3F) return Mode::inherent;
        if (page == 2 && op >= 0x21 && op <= 0x2F) return Mode::relative;
        if (op < 0x80) return Mode::undefined;
        const int k = op & 0x0F;
        const bool b_side = op & 0x40;
        const Mode mode = accumulator_mode(op);
        // Page 3 offers only compares with U and S. Page 2 has CMPD, CMPY, LDY and STY on the A
        // half, LDS and STS on the B half, and stores have no immediate form.
        bool ok = false;
        if (page == 3) ok = !b_side && (k == 0x3 || k == 0xC);
        else if (!b_side) ok = k == 0x3 || k == 0xC || k == 0xE || (k == 0xF && mode != Mode::immediate);
        else ok = k == 0xE || (k == 0xF && mode != Mode::immediate);
        return ok ? mode : Mode::undefined;
    }
    if (op >= 0x80) {
        const int k = op & 0x0F;
        const bool b_side = op & 0x40;
        const Mode mode = accumulator_mode(op);
        // Must come before the immediate check: 0x8D sits in the immediate column but is BSR with
        // a relative offset.
        if (op == 0x8D) return Mode::relative;
        if (mode == Mode::immediate && (k == 0x7 || (b_side && (k == 0xD || k == 0xF)) || (!b_side && k == 0xF)))
            return Mode::undefined;
        return mode;
    }
    if (op < 0x10 || (op >= 0x40 && op < 0x80)) {
        const int n = op & 0x0F;
        // Low nibbles 1, 2, 5 and B have no operation in these rows, and unary has no case for
        // them. Nibble E is JMP, which needs an address and so is undefined in the two accumulator
        // rows.
        if (n == 0x1 || n == 0x2 || n == 0x5 || n == 0xB) return Mode::undefined;
        switch (op >> 4) {
        case 0x0: return Mode::direct;
        case 0x6: return Mode::indexed;
        case 0x7: return Mode::extended;
        default: return n == 0xE ? Mode::undefined : Mode::inherent;
        }
    }
    if (op >= 0x20 && op <= 0x2F) return Mode::relative;
    switch (op) {
    case 0x12: case 0x13: case 0x19: case 0x1D: case 0x1E: case 0x1F:
    case 0x39: case 0x3A: case 0x3B: case 0x3D: case 0x3F:
        return Mode::inherent;
    case 0x16: case 0x17: return Mode::relative;
    case 0x1A: case 0x1C: case 0x34: case 0x35: case 0x36: case 0x37: case 0x3C:
        return Mode::immediate;
    case 0x30: case 0x31: case 0x32: case 0x33: return Mode::indexed;
    default: return Mode::undefined;
    }
}

// Mask of the CC bits whose value after the opcode is meaningful in this model. A cleared bit is
// one the instruction leaves undefined and that the code here simply does not update.
uint8_t defined_flags(int page, int op)
{
    if (page != 1) return 0xFF;
    if (op == 0x19) return uint8_t(~V);  // DAA
    if (op < 0x10 || (op >= 0x40 && op < 0x80)) {
        const int n = op & 0x0F;
        if (n == 0x0 || n == 0x7 || n == 0x8) return uint8_t(~H);  // NEG, ASR, ASL
    }
    if (op >= 0x80 && (op & 0x0F) <= 0x2) return uint8_t(~H);  // SUB, CMP, SBC
    return 0xFF;
}

// Offsets of 5 bits (bit 7 clear) accept any value. Stepping by one has no indirect form, whereas
// nibble F exists only as indirect.
bool legal_postbyte(int pb)
{
    if (!(pb & 0x80)) return true;
    switch (pb & 0x0F) {
    case 0x0: case 0x2: return !(pb & 0x10);
    case 0x7: case 0xA: case 0xE: return false;
    case 0xF: return pb & 0x10;
    default: return true;
    }
}

void irq(Machine &m)
{
    interrupt(m, I, 0xFFF8);
    m.cycles += 7;
}

// Runs one instruction and returns true, or returns false with the machine unchanged when the
// instruction is undefined or is SYNC. To keep that promise, every refusal comes before PC is
// assigned, and the checks only peek at memory.
bool step(Machine &m)
{
    const uint16_t start = m.pc;
    int page = 1;
    int op = rd(m, start);
    int at = 1;
    if (op == 0x10 || op == 0x11) {
        page = op == 0x10 ? 2 : 3;
        op = rd(m, uint16_t(start + 1));
        at = 2;
    }
    const Mode mode = mode_of(page, op);
    if (mode == Mode::undefined || op == 0x13) return false;  // SYNC waits
    // For one-byte instructions this is just the following byte in memory, read without effect and
    // ignored.
    const uint8_t post = rd(m, uint16_t(start + at));
    if (mode == Mode::indexed && !legal_postbyte(post)) return false;
    if (page == 1 && (op == 0x1E || op == 0x1F)) {
        // EXG and TFR are accepted only between two known registers of equal width.
        const int r1 = post >> 4, r2 = post & 0x0F;
        if (!register_code(r1) || !register_code(r2) || (r1 < 8) != (r2 < 8)) return false;
    }
    m.pc = uint16_t(start + at);

    if (page != 1) {
        if (op == 0x3F) {
            m.cycles += 20 - 12;
            interrupt(m, 0, page == 2 ? 0xFFF4 : 0xFFF2);
        } else if (mode == Mode::relative) {
            const uint16_t o = next16(m);
            m.cycles += 5;
            // A long conditional branch costs 5 cycles, or 6 when taken. The offset counts from
            // the byte after the instruction.
            if (condition(m, op & 0x0F)) {
                m.pc = uint16_t(m.pc + o);
                ++m.cycles;
            }
        } else {
            accumulator_row(m, page, op, mode);
        }
        return true;
    }
    if (op >= 0x80 && op != 0x8D) {
        accumulator_row(m, 1, op, mode);
        return true;
    }
    if (op < 0x10 || (op >= 0x40 && op < 0x80)) {
        const int n = op & 0x0F;
        if (mode == Mode::inherent) {
            m.cycles += 2;
            uint8_t &acc = op < 0x50 ? m.a : m.b;
            const uint8_t r = unary(m, n, acc);
            if (n != 0xD) acc = r;
            return true;
        }
        m.cycles += (mode == Mode::extended ? 7 : 6) - (n == 0xE ? 3 : 0);  // JMP is 3 cheaper
        const uint16_t ea = address(m, mode);
        if (n == 0xE) {
            m.pc = ea;
            return true;
        }
        const uint8_t r = unary(m, n, rd(m, ea));
        // TST must not store, or its address would show up in m.written.
        if (n != 0xD) wr(m, ea, r);
        return true;
    }
    if (op >= 0x20 && op <= 0x2F) {
        const int8_t o = int8_t(next(m));
        m.cycles += 3;
        if (condition(m, op & 0x0F)) m.pc = uint16_t(m.pc + o);
        return true;
    }
    switch (op) {
    case 0x12: m.cycles += 2; break;
    case 0x16: { const uint16_t o = next16(m); m.pc = uint16_t(m.pc + o); m.cycles += 5; break; }
    case 0x17: {
        const uint16_t o = next16(m);
        push16(m, m.s, m.pc);
        m.pc = uint16_t(m.pc + o);
        m.cycles += 9 - 2;
        break;
    }
    // DAA adds 6 to each digit that passed 9. The high digit also needs it when it is 9 and the
    // low one will carry into it: 0x9A gets 0x66 and becomes 0x00 with C set. C is never cleared
    // here, so a carry from the preceding addition survives.
    case 0x19: {
        int fix = 0;
        const int lo = m.a & 0x0F, hi = m.a >> 4;
        if (lo > 9 || has(m, H)) fix |= 0x06;
        if (hi > 9 || (hi > 8 && lo > 9) || has(m, C)) fix |= 0x60;
        m.a = uint8_t(m.a + fix);
        nz8(m, m.a);
        flag(m, C, has(m, C) || (fix & 0x60));
        m.cycles += 2;
        break;
    }
    case 0x1A: m.cc |= next(m); m.cycles += 3; break;
    case 0x1C: m.cc &= next(m); m.cycles += 3; break;
    case 0x1D:
        m.a = (m.b & 0x80) ? 0xFF : 0;
        nz16(m, d_of(m));
        m.cycles += 2;
        break;
    case 0x1E: {
        const uint8_t pb = next(m);
        // Both values are read before either register is written, otherwise the exchange would
        // copy one over the other.
        const uint16_t v1 = get_reg(m, pb >> 4), v2 = get_reg(m, pb & 0x0F);
        set_reg(m, pb & 0x0F, v1);
        set_reg(m, pb >> 4, v2);
        m.cycles += 8;
        break;
    }
    case 0x1F: {
        const uint8_t pb = next(m);
        set_reg(m, pb & 0x0F, get_reg(m, pb >> 4));
        m.cycles += 6;
        break;
    }
    // LEAX and LEAY set Z from the address; LEAS and LEAU below touch no flags. The result is
    // assigned after any stepping, so LEAX ,X+ leaves X unchanged.
    case 0x30: case 0x31: {
        m.cycles += 4;
        const uint16_t ea = indexed(m);
        (op == 0x30 ? m.x : m.y) = ea;
        flag(m, Z, ea == 0);
        break;
    }
    case 0x32: m.cycles += 4; m.s = indexed(m); break;
    case 0x33: m.cycles += 4; m.u = indexed(m); break;
    case 0x34: case 0x36: m.cycles += 5; push_regs(m, op == 0x34, next(m)); break;
    case 0x35: case 0x37: m.cycles += 5; pull_regs(m, op == 0x35, next(m)); break;
    case 0x39: m.pc = pull16(m, m.s); m.cycles += 3; break;
    case 0x3A: m.x = uint16_t(m.x + m.b); m.cycles += 3; break;
    case 0x3B:
        m.cycles += 3;
        // CC comes off first because its E bit says what else was stacked: the remaining 11 bytes,
        // for 15 cycles in all, or PC alone, for 6.
        m.cc = pull8(m, m.s);
        pull_regs(m, true, has(m, E) ? 0xFE : 0x80);
        break;
    // CWAI masks CC, then stacks the whole frame with E set. The step ends there without fetching
    // a vector.
    case 0x3C: {
        m.cc &= next(m);
        m.cycles += 20 - 12;
        m.cc |= E;
        push_regs(m, true, 0xFF);
        break;
    }
    case 0x3D:
        set_d(m, uint16_t(m.a * m.b));
        flag(m, Z, d_of(m) == 0);
        // C copies bit 7 of the product's low byte, now in B, so that the high byte can be
        // rounded: 12 * 100 = 0x04B0 sets C.
        flag(m, C, m.b & 0x80);
        m.cycles += 11;
        break;
    case 0x3F: m.cycles += 7; interrupt(m, I | F, 0xFFFA); break;
    case 0x8D: {
        // The offset is taken before the push, which may overwrite it. With BSR at 0x2007 and S at
        // 0x200A, the return address lands on 0x2008, the offset byte itself, yet the branch still
        // uses the original value.
        const int8_t o = int8_t(next(m));
        push16(m, m.s, m.pc);
        m.pc = uint16_t(m.pc + o);
        m.cycles += 7 - 2;
        break;
    }
    }
    return true;
}

} // namespace ref6809
